#pragma once

// The sync tree machinery. A tree's shape is a type: ParentNode groups and
// NodeWrapper leaves, each tagged with NodeIds (inclusion mask, presence
// mask, script gate). Parse, unparse and visit are resolved at build time and
// unrolled per tree; parse is specialised per sync type and script flag.
//
// Formats: a parsed body carries a 13-bit length before every node's bits
// (16 in the length-hack mode); a written body is presence bits and stored
// node bits only. Unparse never decodes: it copies each changed node's
// stored bits once.

#include "stateengine/src/sync/NodePrograms.h"
#include "stateengine/src/sync/SyncTreeBase.h"
#include "stateengine/src/sync/TreeMutex.h"
#include "stateengine/src/sync/WireWidth.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <tuple>
#include <type_traits>

namespace ky::sync
{
template<int Inclusion, int Presence, int ScriptGate, int Fourth>
struct NodeIds
{
	static constexpr int kInclusion = Inclusion;
	static constexpr int kPresence = Presence;
	static constexpr int kScriptGate = ScriptGate;
};

template<typename Ids>
bool TakesPart(const SyncUnparseState& state)
{
	return (Ids::kInclusion & state.syncType) != 0 && (Ids::kScriptGate == 0 || state.scriptFlag != 0);
}

template<typename Ids, int SyncType, int ScriptFlag>
constexpr bool TakesPartIn()
{
	return (Ids::kInclusion & SyncType) != 0 && (Ids::kScriptGate == 0 || ScriptFlag != 0);
}

// A node length above this needs 16-bit lengths; the buffer holds no more.
constexpr uint32_t kMaxNodeBits = 8192;
constexpr size_t kMaxNodeBytes = kMaxNodeBits / 8;

// The part of a leaf that does not depend on its buffer size, so accessors
// find a node by its data class alone.
template<typename Data>
struct DataNode : NodeBase
{
	uint32_t length = 0;
	Data record{};
};

template<typename Ids, typename Data, size_t BufferBytes>
struct NodeWrapper : DataNode<Data>
{
	using DataType = Data;
	static constexpr int kDataNodes = 1;
	static constexpr int kParentNodes = 0;

	// The room in place is rounded up to whole words: the vector keeps only
	// whole words of bytes in place, so a room of 13 bytes would hold 8 there
	// and put the node's 13 on the heap from the start.
	boost::container::small_vector<uint8_t, (BufferBytes + 7) / 8 * 8> rawBits;

	NodeWrapper()
		: rawBits(BufferBytes, 0)
	{
		this->ackedClients.set();
	}

	template<int SyncType, int ScriptFlag>
	bool Parse(SyncParseState& state)
	{
		if constexpr (TakesPartIn<Ids, SyncType, ScriptFlag>())
		{
			BitBuffer& buffer = state.buffer;
			if constexpr ((Ids::kPresence & SyncType) != 0)
			{
				if (!buffer.ReadBit())
				{
					return true;
				}
			}
			uint32_t length = 0;
			buffer.ReadBits(&length, WireWidth(13));
			const int32_t start = buffer.GetCurrentBit();

			size_t needed = length < kMaxNodeBits ? length / 8 + 1 : kMaxNodeBytes;
			if (rawBits.size() < needed)
			{
				rawBits.resize(needed, 0);
			}
			const uint32_t held = uint32_t(std::min<size_t>(length, rawBits.size() * 8));
			if (held > 0 && int64_t(start) + held <= buffer.GetMaxBit())
			{
				BitBuffer::CopyBits(rawBits.data(), buffer.GetData(), int(held), 0, start);
			}
			// Lengths past what the buffer holds (16-bit lengths only): keep and
			// send only the bits held, never more.
			this->length = held < length ? held : length;
			this->timestamp = state.timestamp;

			if constexpr (HasNodeProgram<Data>())
			{
				buffer.SetCurrentBit(start);
				DecodeNode(kNodeProgram<Data>, &this->record, buffer, &state);
			}
			buffer.SetCurrentBit(int32_t(int64_t(start) + length));

			this->frameIndex = state.frameIndex;
			if (state.entity != nullptr)
			{
				state.entity->maxFrameIndex = std::max(state.entity->maxFrameIndex, state.frameIndex);
			}
			this->ackedClients.reset();
		}
		return true;
	}

	bool Unparse(SyncUnparseState& state)
	{
		if (!TakesPart<Ids>(state))
		{
			return false;
		}
		if ((Ids::kPresence & state.syncType) == 0)
		{
			AppendStoredBits(state);
			return true;
		}
		bool send = this->length != 0 && (state.syncType == 1 || this->frameIndex > state.lastFrameIndex);
		if (state.timestampFilter != 0 && state.timestampFilter != this->timestamp)
		{
			send = false;
		}
		if (Ids::kScriptGate == 0 && state.scriptNodesOnly)
		{
			send = false;
		}
		state.buffer->WriteBit(send);
		if (send)
		{
			AppendStoredBits(state);
		}
		return send;
	}

	void Visit(const NodeVisitor& visitor)
	{
		visitor(*this);
	}

	// The node's record written as node bits, for server-side writers: they
	// fill the record, then store its encoding as the node's update.
	uint32_t EncodeRecord()
	{
		static_assert(HasNodeProgram<Data>(), "node is kept as raw bits only");
		BitBuffer scratch(kMaxNodeBytes);
		EncodeNode(kNodeProgram<Data>, &this->record, scratch);
		uint32_t bits = uint32_t(scratch.GetCurrentBit());
		size_t bytes = std::max(rawBits.size(), size_t(bits / 8 + 1));
		rawBits.assign(scratch.GetData(), scratch.GetData() + bytes);
		this->length = bits;
		return bits;
	}

private:
	void AppendStoredBits(SyncUnparseState& state)
	{
		const int bits = int(std::min<size_t>(this->length, rawBits.size() * 8));
		BitBuffer& out = *state.buffer;
		if (int64_t(out.GetCurrentBit()) + bits <= out.GetMaxBit())
		{
			out.WriteBitArray(rawBits.data(), bits);
		}
		else
		{
			state.overflowed = true;
		}
	}
};

template<typename Ids, typename... Children>
struct ParentNode : NodeBase
{
	static constexpr int kDataNodes = (0 + ... + Children::kDataNodes);
	static constexpr int kParentNodes = (1 + ... + Children::kParentNodes);

	std::tuple<Children...> children;

	template<int SyncType, int ScriptFlag>
	bool Parse(SyncParseState& state)
	{
		if constexpr (TakesPartIn<Ids, SyncType, ScriptFlag>())
		{
			if constexpr ((Ids::kPresence & SyncType) != 0)
			{
				if (!state.buffer.ReadBit())
				{
					return true;
				}
			}
			std::apply([&](auto&... child) { (child.template Parse<SyncType, ScriptFlag>(state), ...); }, children);
		}
		return true;
	}

	bool Unparse(SyncUnparseState& state)
	{
		if (!TakesPart<Ids>(state))
		{
			return false;
		}
		if ((Ids::kPresence & state.syncType) != 0)
		{
			state.buffer->WriteBit(true);
		}
		bool any = false;
		std::apply([&](auto&... child) { ((any = child.Unparse(state) || any), ...); }, children);
		return any;
	}

	void Visit(const NodeVisitor& visitor)
	{
		visitor(*this);
		std::apply([&](auto&... child) { (child.Visit(visitor), ...); }, children);
	}
};

// Compile-time search of a tree shape for the first leaf of a data class.
template<typename Data, typename Ids, typename D, size_t B>
constexpr bool HoldsNode(const NodeWrapper<Ids, D, B>*)
{
	return std::is_same_v<D, Data>;
}

template<typename Data, typename Ids, typename... C>
constexpr bool HoldsNode(const ParentNode<Ids, C...>*)
{
	return (false || ... || HoldsNode<Data>(static_cast<const C*>(nullptr)));
}

template<typename Data, typename Ids, typename D, size_t B>
DataNode<Data>* FindNode(NodeWrapper<Ids, D, B>& node)
{
	if constexpr (std::is_same_v<D, Data>)
		return &node;
	else
		return nullptr;
}

template<typename Data, typename Ids, typename... C>
DataNode<Data>* FindNode(ParentNode<Ids, C...>& node)
{
	DataNode<Data>* found = nullptr;
	std::apply([&](auto&... child) { ((found = found ? found : FindNode<Data>(child)), ...); }, node.children);
	return found;
}

// Calls fn on the first leaf of a data class; false when the shape has none.
template<typename Data, typename Fn, typename Ids, typename D, size_t B>
bool ApplyToNode(NodeWrapper<Ids, D, B>& node, Fn& fn)
{
	if constexpr (std::is_same_v<D, Data>)
	{
		fn(node);
		return true;
	}
	else
	{
		return false;
	}
}

template<typename Data, typename Fn, typename Ids, typename... C>
bool ApplyToNode(ParentNode<Ids, C...>& node, Fn& fn)
{
	bool done = false;
	std::apply([&](auto&... child) { ((done = done || ApplyToNode<Data>(child, fn)), ...); }, node.children);
	return done;
}

// ReservedBit: the rdr3 bodies carry one bit before the root, after the
// script flag of a sync body; a parse skips it (when a byte remains for it)
// and a write puts a 0 there, in every kind.
template<typename Root, bool ReservedBit = false>
class SyncTreeBaseImpl : public SyncTreeBase
{
public:
	using RootType = Root;

	void Parse(SyncParseState& state) override
	{
		std::lock_guard lock(mutex);
		state.syncType = 2;
		state.scriptFlag = state.buffer.ReadBit() ? 1 : 0;
		SkipReservedBit(state.buffer);
		if (state.scriptFlag)
		{
			root.template Parse<2, 1>(state);
		}
		else
		{
			root.template Parse<2, 0>(state);
		}
	}

	void ParseCreate(SyncParseState& state) override
	{
		std::lock_guard lock(mutex);
		state.syncType = 1;
		state.scriptFlag = 0;
		SkipReservedBit(state.buffer);
		root.template Parse<1, 0>(state);
	}

	// Reads the tree only: the state and its buffer are the caller's.
	bool Unparse(SyncUnparseState& state) override
	{
		std::shared_lock lock(mutex);
		state.scriptFlag = 0;
		if (state.syncType == 2 || state.syncType == 4)
		{
			state.scriptFlag = 1;
			state.buffer->WriteBit(true);
		}
		if constexpr (ReservedBit)
		{
			state.buffer->WriteBit(false);
		}
		if ((state.syncType & 0x7F) == 0)
		{
			return false;
		}
		return root.Unparse(state);
	}

	void Visit(const NodeVisitor& visitor) override
	{
		std::lock_guard lock(mutex);
		root.Visit(visitor);
	}

	bool EditPedGameState(const std::function<void(CPedGameStateDataNode&)>& edit) override
	{
		return EditFirst<CPedGameStateDataNode>(edit);
	}

	bool EditVehicleGameState(const std::function<void(CVehicleGameStateDataNode&)>& edit) override
	{
		return EditFirst<CVehicleGameStateDataNode>(edit);
	}

	// Whether this tree holds a leaf of a data class, and that leaf.
	template<typename Data>
	static constexpr bool Holds()
	{
		return HoldsNode<Data>(static_cast<const Root*>(nullptr));
	}

	template<typename Data>
	DataNode<Data>* Node()
	{
		return FindNode<Data>(root);
	}

	// For server-side writers filling a fresh tree before its entity exists:
	// stores the record and its encoding as the node's latest update.
	template<typename Data>
	bool WriteNode(const Data& record, uint64_t frameIndex, uint32_t timestamp)
	{
		auto write = [&](auto& node) {
			node.record = record;
			node.EncodeRecord();
			node.frameIndex = frameIndex;
			node.timestamp = timestamp;
		};
		return ApplyToNode<Data>(root, write);
	}

	// Held by Parse, ParseCreate and Visit for their whole run, and by
	// Unparse shared for its own. It comes first, in the cache line of the
	// tree's vtable pointer, which every call reads anyway.
	TreeMutex mutex;

	Root root;

private:
	template<typename Data>
	bool EditFirst(const std::function<void(Data&)>& edit)
	{
		if constexpr (Holds<Data>())
		{
			std::lock_guard lock(mutex);
			edit(Node<Data>()->record);
			return true;
		}
		else
		{
			return false;
		}
	}

	static void SkipReservedBit(BitBuffer& buffer)
	{
		if constexpr (ReservedBit)
		{
			buffer.ReadBit();
		}
	}
};
}
