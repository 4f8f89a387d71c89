#pragma once

// The rdr3 tree type: the shared node templates with the rdr3 body frame
// (the reserved bit) and node buffers of each class's own size
// (Rdr3NodeBytes.h), and accessors answered from
// a table per tree type (Rdr3SyncTrees.h). A table names, per slot, the node
// class that answers it; a slot it leaves out gives the empty answer, also
// where the tree holds a node of the class the slot names elsewhere.
//
// Locking: every accessor holds the tree's mutex shared while it reads (the
// seat table's edit holds it exclusive), so a native on the main thread never
// reads a node the sync thread is parsing. The prop-set position reads its
// own node under the lock and lets it go before it asks its parent, so no
// thread holds two tree locks at once.
// OnPositionNodeParsed runs inside a parse and takes no lock.

#include "staterdr3/src/sync/Rdr3NodeBytes.h"
#include "staterdr3/src/sync/Rdr3NodePrograms.h"
#include "stateengine/src/sync/SectorGrid.h"
#include "stateengine/src/sync/SyncTree.h"
#include "stateengine/src/sync/TreeShapes.h"

#include <mutex>
#include <shared_mutex>
#include <type_traits>

namespace ky::sync::rdr3
{
template<int A, int B, int C, typename Data>
using Leaf = NodeWrapper<NodeIds<A, B, C, 1>, Data, kNodeBytes<Data>>;

constexpr int32_t kEntityTypePropSet = 17;

// A member of one node's record, the answer of a value slot.
template<auto Member>
struct Field;

template<typename Record, typename Value, Value Record::*Member>
struct Field<Member>
{
	using RecordType = Record;

	static uint32_t Of(const Record& record)
	{
		return uint32_t(record.*Member);
	}
};

using TreeLock = std::shared_lock<TreeMutex>;

// Positions. Each is read with the tree's lock held; the lock is handed
// over so a position that asks another tree can let it go first.
struct NoPosition
{
	template<typename Tree>
	static void Get(Tree&, TreeLock&, float* position)
	{
		position[0] = 0;
		position[1] = 0;
		position[2] = -kSectorDepth;
	}
};

// A sector node and the node of the position inside it (none: the sector's
// corner).
template<typename Sector, typename Offsets = void>
struct SectorPosition
{
	template<typename Tree>
	static void Get(Tree& tree, TreeLock&, float* position)
	{
		const auto& sector = tree.template Record<Sector>();
		if constexpr (std::is_void_v<Offsets>)
		{
			SectorToWorld(sector.sectorX, sector.sectorY, sector.sectorZ, 0, 0, 0, position);
		}
		else
		{
			const auto& offsets = tree.template Record<Offsets>();
			SectorToWorld(sector.sectorX, sector.sectorY, sector.sectorZ, offsets.sectorOffsetX, offsets.sectorOffsetY,
				offsets.sectorOffsetZ, position);
		}
	}
};

struct ProjectilePosition
{
	template<typename Tree>
	static void Get(Tree& tree, TreeLock&, float* position)
	{
		const auto& node = tree.template Record<CWorldProjectileDataNode>();
		SectorToWorld(node.sectorX, node.sectorY, node.sectorZ, node.positionX, node.positionY, node.positionZ, position);
	}
};

// Read only in a create: a door keeps the position it was made with.
struct DoorPosition
{
	template<typename Tree>
	static void Get(Tree& tree, TreeLock&, float* position)
	{
		const auto& node = tree.template Record<CDoorCreationDataNode>();
		position[0] = node.positionX;
		position[1] = node.positionY;
		position[2] = node.positionZ;
	}
};

struct HerdPosition
{
	template<typename Tree>
	static void Get(Tree& tree, TreeLock&, float* position)
	{
		const auto& node = tree.template Record<CHerdPositionNode>();
		position[0] = node.values[0];
		position[1] = node.values[1];
		position[2] = node.values[2] - kSectorDepth;
	}
};

// A linked prop set sits at its offset from its parent; a parent that is
// missing or itself a prop set leaves it nowhere.
struct PropSetPosition
{
	template<typename Tree>
	static void Get(Tree& tree, TreeLock& lock, float* position)
	{
		const CPropSetCreationDataNode creation = tree.template Record<CPropSetCreationDataNode>();
		lock.unlock();

		NoPosition::Get(tree, lock, position);
		EntityLookup lookup = GetEntityLookup();
		if (!creation.hasLink || lookup == nullptr)
		{
			position[0] = creation.positionX;
			position[1] = creation.positionY;
			position[2] = creation.positionZ;
			return;
		}
		std::shared_ptr<SyncEntityState> parent = lookup(uint32_t(uint16_t(creation.objectId)));
		if (!parent || parent->type == kEntityTypePropSet || !parent->syncTree)
		{
			return;
		}
		parent->syncTree->GetPosition(position);
		position[0] += creation.positionX;
		position[1] += creation.positionY;
		position[2] += creation.positionZ;
	}
};

// The table of a tree that answers nothing but the common answers; every
// tree's table starts from it and names what it answers.
struct NoAnswers
{
#define KY_RDR3_NO_RECORD(name, ...) using name = void;
	KY_SYNC_RECORD_SLOTS(KY_RDR3_NO_RECORD)
#undef KY_RDR3_NO_RECORD
	using Position = NoPosition;
	using PopulationType = void;
	using ModelHash = void;
	using ScriptHash = void;
};

template<typename Root, typename Answers>
class SyncTree final : public SyncTreeBaseImpl<Root, true>
{
	using Base = SyncTreeBaseImpl<Root, true>;

public:
	using AnswerTable = Answers;

#define KY_RDR3_RECORD_ACCESSOR(name, Result, ...) \
	const ::ky::sync::Result* name() override \
	{ \
		return Answer<::ky::sync::Result, typename Answers::name>(); \
	}
	KY_SYNC_RECORD_SLOTS(KY_RDR3_RECORD_ACCESSOR)
#undef KY_RDR3_RECORD_ACCESSOR

	uint64_t GetPedGameStateFrameIndex() override
	{
		return 0;
	}

	// The engine's seat table lives in the record the vehicle state answer
	// names, an rdr3 class built on the common one.
	bool EditVehicleGameState(const std::function<void(::ky::sync::CVehicleGameStateDataNode&)>& edit) override
	{
		using Data = typename Answers::GetVehicleGameState;
		if constexpr (std::is_void_v<Data>)
		{
			return false;
		}
		else
		{
			std::lock_guard lock(this->mutex);
			edit(this->template Node<Data>()->record);
			return true;
		}
	}

	const ObjectDummyState* GetObjectDummyState() override
	{
		return nullptr;
	}

	void OnPositionNodeParsed() override
	{
	}

	bool GetPopulationType(uint32_t& populationType) override
	{
		return Value<typename Answers::PopulationType>(populationType);
	}

	bool GetModelHash(uint32_t& modelHash) override
	{
		return Value<typename Answers::ModelHash>(modelHash);
	}

	bool GetScriptHash(uint32_t& scriptHash) override
	{
		return Value<typename Answers::ScriptHash>(scriptHash);
	}

	bool IsEntityVisible(bool& visible) override
	{
		std::shared_lock lock(this->mutex);
		visible = true;
		return true;
	}

	void GetPosition(float* position) override
	{
		TreeLock lock(this->mutex);
		Answers::Position::Get(*this, lock, position);
	}

	// The record of the tree's first node of a class; the caller holds the
	// tree's lock.
	template<typename Data>
	const Data& Record()
	{
		static_assert(Base::template Holds<Data>(), "the answer table names a node the tree does not hold");
		return this->template Node<Data>()->record;
	}

private:
	template<typename Result, typename Data>
	const Result* Answer()
	{
		if constexpr (std::is_void_v<Data>)
		{
			return nullptr;
		}
		else
		{
			std::shared_lock lock(this->mutex);
			return SlotRecord<Result>(&Record<Data>());
		}
	}

	template<typename Slot>
	bool Value(uint32_t& value)
	{
		if constexpr (std::is_void_v<Slot>)
		{
			return false;
		}
		else
		{
			std::shared_lock lock(this->mutex);
			value = Slot::Of(Record<typename Slot::RecordType>());
			return true;
		}
	}
};
}
