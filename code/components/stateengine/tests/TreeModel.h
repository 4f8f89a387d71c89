#pragma once

// A test-side model of the tree shapes (the gta5 ones by entity type, any
// other given whole) and of the body formats, written from the shape tables
// and the format rules alone: it writes the bodies a client would send and
// predicts the bodies the server writes, so the trees are checked against
// something that shares none of their code.

#include "TestBits.h"

#include <map>
#include <string>
#include <vector>

namespace sync_test
{
struct Shape
{
	std::string name; // empty for a group
	int inclusion = 0;
	int presence = 0;
	int scriptGate = 0;
	std::vector<Shape> children;
};

inline Shape G(int a, int b, int c, std::vector<Shape> children)
{
	return Shape{ "", a, b, c, std::move(children) };
}

inline Shape L(std::string name, int a, int b, int c = 0)
{
	return Shape{ std::move(name), a, b, c, {} };
}

Shape TreeShape(int entityType);

// What one leaf holds, as the model tracks it.
struct LeafState
{
	Bits bits;
	uint64_t frameIndex = 0;
	uint32_t timestamp = 0;
	bool received = false;
};

// Leaves in tree order, each with its shape.
struct Model
{
	Shape root;
	std::vector<const Shape*> preorder;      // every node, root first
	std::vector<LeafState> leaves;           // by leaf number
	std::map<const Shape*, int> leafIndex;

	explicit Model(int entityType);
	// A shape of the rdr3 game, whose bodies carry the reserved bit.
	Model(Shape shape, bool reservedBit);

	// The bit a client body carries in the reserved place (a parse ignores it).
	bool reservedBit = false;
	bool reservedValue = false;

	// A body as a client sends it: every leaf that takes part and for which
	// payload() gives bits is present; the rest are absent.
	template<typename Payload>
	Bits ClientBody(int syncType, int scriptFlag, Payload&& payload) const
	{
		Bits out;
		if (syncType == 2)
		{
			out.b(scriptFlag);
		}
		if (reservedBit)
		{
			out.b(reservedValue);
		}
		WriteClient(root, syncType, scriptFlag, payload, out);
		return out;
	}

	// Records what a parse of such a body stores.
	template<typename Payload>
	void Parsed(int syncType, int scriptFlag, Payload&& payload, uint64_t frameIndex, uint32_t timestamp)
	{
		MarkParsed(root, syncType, scriptFlag, payload, frameIndex, timestamp);
	}

	struct UnparseRequest
	{
		int syncType = 2;
		uint64_t lastFrameIndex = 0;
		uint32_t timestampFilter = 0;
		bool scriptNodesOnly = false;
	};

	// The body the server writes, and whether any node was written.
	std::pair<Bits, bool> Written(const UnparseRequest& request) const;

	int DataNodes() const
	{
		return int(leaves.size());
	}

private:
	static bool TakesPart(const Shape& shape, int syncType, int scriptFlag)
	{
		return (shape.inclusion & syncType) != 0 && (shape.scriptGate == 0 || scriptFlag != 0);
	}

	template<typename Payload>
	void WriteClient(const Shape& shape, int syncType, int scriptFlag, Payload& payload, Bits& out) const
	{
		if (!TakesPart(shape, syncType, scriptFlag))
		{
			return;
		}
		bool hasPresence = (shape.presence & syncType) != 0;
		if (shape.name.empty())
		{
			if (hasPresence)
			{
				out.b(1);
			}
			for (const Shape& child : shape.children)
			{
				WriteClient(child, syncType, scriptFlag, payload, out);
			}
			return;
		}
		const Bits* bits = payload(shape.name, leafIndex.at(&shape));
		if (hasPresence)
		{
			out.b(bits != nullptr);
			if (bits == nullptr)
			{
				return;
			}
		}
		out.node(bits != nullptr ? *bits : Bits());
	}

	template<typename Payload>
	void MarkParsed(const Shape& shape, int syncType, int scriptFlag, Payload& payload, uint64_t frameIndex, uint32_t timestamp)
	{
		if (!TakesPart(shape, syncType, scriptFlag))
		{
			return;
		}
		if (shape.name.empty())
		{
			for (const Shape& child : shape.children)
			{
				MarkParsed(child, syncType, scriptFlag, payload, frameIndex, timestamp);
			}
			return;
		}
		int index = leafIndex.at(&shape);
		const Bits* bits = payload(shape.name, index);
		if (bits == nullptr && (shape.presence & syncType) != 0)
		{
			return;
		}
		leaves[index] = LeafState{ bits != nullptr ? *bits : Bits(), frameIndex, timestamp, true };
	}

	void WriteServer(const Shape& shape, const UnparseRequest& request, int scriptFlag, Bits& out, bool& any) const;
	void Index(const Shape& shape);
};
}
