/*
 * Answers typed questions about one gta5 tree by settling at compile time which of its nodes holds
 * the answer, so a tree without that node compiles to a null, false or 0. The record slots hand
 * out pointers straight into the tree's own nodes, and the value slots copy or compute from the
 * same records on each call, with no cache between them. Positions are the involved case: ped and
 * player trees first compute their own, then may replace it through the global entity lookup,
 * which leads into the GetPosition of another entity's tree.
 */
#pragma once

// The typed accessors of a gta5 tree. The record accessors are one table
// (SyncTreeBase.h): each slot names the data classes that answer it, in
// order; a tree answers from the first of them it holds, and with null when
// it holds none. The slots
// that compute a value (position, population type, model and script hash,
// visibility, the object's map-object block) are code below the table.

#include "stateengine/src/sync/SectorGrid.h"
#include "stateengine/src/sync/SyncTree.h"

namespace ky::sync
{
template<typename Root>
class SyncTree final : public SyncTreeBaseImpl<Root>
{
	using Base = SyncTreeBaseImpl<Root>;

public:
// The override keyword ties each generated method to a virtual of the same name and type in the
// base, so a mismatched row in the table fails to compile. Shared slots list several classes: the
// attachment comes from CPhysicalAttachDataNode on a vehicle and from CPedAttachDataNode on a
// player.
#define KY_SYNC_RECORD_ACCESSOR(name, Result, ...) \
	const Result* name() override \
	{ \
		return FirstRecord<Result, __VA_ARGS__>(); \
	}
	KY_SYNC_RECORD_SLOTS(KY_SYNC_RECORD_ACCESSOR)
#undef KY_SYNC_RECORD_ACCESSOR

	uint64_t GetPedGameStateFrameIndex() override
	{
		// The 0 for a tree without the node is also what a ped tree gives before its first game
		// state, so a caller cannot tell the two apart by this value.
		if constexpr (Base::template Holds<CPedGameStateDataNode>())
			return this->template Node<CPedGameStateDataNode>()->frameIndex;
		else
			return 0;
	}

	const ObjectDummyState* GetObjectDummyState() override
	{
		if constexpr (Base::template Holds<CObjectCreationDataNode>())
		{
			const CObjectCreationDataNode& creation = this->template Node<CObjectCreationDataNode>()->record;
			// Kinds 0 and 2 carry the map-object block; for other kinds the object tree answers
			// null although it holds the node. The pointer leads into the node's record, so it is
			// valid no longer than the tree.
			return (creation.creationKind == 0 || creation.creationKind == 2) ? &creation.mapObject : nullptr;
		}
		else
		{
			return nullptr;
		}
	}

	// Nothing to refresh here, because GetPosition works from the current records each time it is
	// called.
	void OnPositionNodeParsed() override
	{
	}

	bool GetPopulationType(uint32_t& populationType) override
	{
		// The player tree has neither script node, so it answers false even though it shares many
		// nodes with the ped tree.
		if constexpr (Base::template Holds<CVehicleScriptGameStateDataNode>())
			return PopulationFrom<CVehicleScriptGameStateDataNode, CVehicleCreationDataNode>(populationType);
		else if constexpr (Base::template Holds<CPedScriptGameStateDataNode>())
			return PopulationFrom<CPedScriptGameStateDataNode, CPedCreationDataNode>(populationType);
		else
			return false;
	}

	bool GetModelHash(uint32_t& modelHash) override
	{
		// No tree holds two of these four classes, so their order does not affect the result. True
		// means that the tree has the node, not that an update for it has arrived: a fresh tree
		// returns the record's initial value.
		return CopyFirst<CVehicleCreationDataNode, CPedCreationDataNode, CObjectCreationDataNode, CPlayerAppearanceDataNode>(
			[&](const auto& record) { modelHash = record.modelHash; });
	}

	bool GetScriptHash(uint32_t& scriptHash) override
	{
		return CopyFirst<CEntityScriptInfoDataNode>([&](const auto& record) { scriptHash = record.scriptHash; });
	}

	bool IsEntityVisible(bool& visible) override
	{
		return CopyFirst<CPhysicalGameStateDataNode>([&](const auto& record) { visible = record.isVisible; });
	}

	void GetPosition(float* position) override
	{
		// The order runs from the vehicles' node to the players'. Pickups do hold a sector
		// position node, but their position is the bare sector corner, hence the zero offsets. The
		// static_assert depends on Root, so it fires just for a shape that reaches the last
		// branch.
		if constexpr (Base::template Holds<CSectorPositionDataNode>())
			SectorPosition(Record<CSectorPositionDataNode>(), position);
		else if constexpr (Base::template Holds<CObjectSectorPosNode>())
			SectorPosition(Record<CObjectSectorPosNode>(), position);
		else if constexpr (Base::template Holds<CPickupSectorPosNode>())
			SectorPosition(ZeroOffsets{}, position);
		else if constexpr (Base::template Holds<CDoorCreationDataNode>())
			CreationPosition(Record<CDoorCreationDataNode>(), position);
		else if constexpr (Base::template Holds<CPickupPlacementCreationDataNode>())
			CreationPosition(Record<CPickupPlacementCreationDataNode>(), position);
		else if constexpr (Base::template Holds<CPedSectorPosMapNode>())
			PedPosition(position);
		else if constexpr (Base::template Holds<CPlayerSectorPosNode>())
			PlayerPosition(position);
		else
			static_assert(sizeof(Root) == 0, "a tree without a position");
	}

	// The records of GetPosition's choice, in its order.
	void PrefetchPosition() override
	{
		// Keep this chain in step with GetPosition. A prefetch is a hint that changes no result,
		// so a branch that drifts apart would go unnoticed except in speed.
		if constexpr (Base::template Holds<CSectorPositionDataNode>())
			PrefetchSectorPosition<CSectorPositionDataNode>();
		else if constexpr (Base::template Holds<CObjectSectorPosNode>())
			PrefetchSectorPosition<CObjectSectorPosNode>();
		else if constexpr (Base::template Holds<CPickupSectorPosNode>())
			__builtin_prefetch(&Record<CSectorDataNode>());
		else if constexpr (Base::template Holds<CDoorCreationDataNode>())
			__builtin_prefetch(&Record<CDoorCreationDataNode>());
		else if constexpr (Base::template Holds<CPickupPlacementCreationDataNode>())
			__builtin_prefetch(&Record<CPickupPlacementCreationDataNode>());
		else if constexpr (Base::template Holds<CPedSectorPosMapNode>())
			PrefetchSectorPosition<CPedSectorPosMapNode>();
		else if constexpr (Base::template Holds<CPlayerSectorPosNode>())
			PrefetchSectorPosition<CPlayerSectorPosNode>();
		// For peds and players GetPosition goes on to read vehicleId, which may lie on another
		// cache line than the sector records.
		if constexpr (Base::template Holds<CPedGameStateDataNode>())
			__builtin_prefetch(&Record<CPedGameStateDataNode>().vehicleId);
		// GetPosition does not read this field; it is fetched along with the position for vehicle
		// trees.
		if constexpr (Base::template Holds<CVehicleGameStateDataNode>())
			__builtin_prefetch(&Record<CVehicleGameStateDataNode>().playerOccupantMask);
	}

private:
	template<typename Offsets>
	void PrefetchSectorPosition()
	{
		__builtin_prefetch(&Record<CSectorDataNode>());
		__builtin_prefetch(&Record<Offsets>());
	}

	// Has the same member names as the real offset records, so SectorPosition takes it as its
	// Offsets type without a special case.
	struct ZeroOffsets
	{
		float sectorOffsetX = 0;
		float sectorOffsetY = 0;
		float sectorOffsetZ = 0;
	};

	// Usable just for a class the tree holds, so callers test Holds in an if constexpr first; the
	// discarded branch is then not instantiated.
	template<typename Data>
	const Data& Record()
	{
		return this->template Node<Data>()->record;
	}

	// Tries First, then recurses on the rest of the list until one is held. The recursion is spent
	// at compile time, and what remains is one address or null.
	template<typename Result, typename First, typename... Rest>
	const Result* FirstRecord()
	{
		if constexpr (Base::template Holds<First>())
			return SlotRecord<Result>(&Record<First>());
		else if constexpr (sizeof...(Rest) > 0)
			return FirstRecord<Result, Rest...>();
		else
			return nullptr;
	}

	// The explicit arguments fill First and Rest, while Copy is deduced from the callable. The
	// callable is generic because the records are unrelated types that share just the field it
	// reads, and it is not run when no class is held.
	template<typename First, typename... Rest, typename Copy>
	bool CopyFirst(Copy&& copy)
	{
		if constexpr (Base::template Holds<First>())
		{
			copy(Record<First>());
			return true;
		}
		else if constexpr (sizeof...(Rest) > 0)
		{
			return CopyFirst<Rest...>(copy);
		}
		else
		{
			return false;
		}
	}

	// The script state's value once any update of it arrived, else the
	// creation node's.
	template<typename Script, typename Creation>
	bool PopulationFrom(uint32_t& populationType)
	{
		// The length decides, not the value: with 7 in the creation record and 0 in the script
		// record, the answer is 7 while length is 0, and 0 as soon as it is positive.
		if (this->template Node<Script>()->length > 0)
			populationType = Record<Script>().populationType;
		else
			populationType = Record<Creation>().populationType;
		return true;
	}

	template<typename Offsets>
	void SectorPosition(const Offsets& offsets, float* position)
	{
		const CSectorDataNode& sector = Record<CSectorDataNode>();
		SectorToWorld(sector.sectorX, sector.sectorY, sector.sectorZ, offsets.sectorOffsetX, offsets.sectorOffsetY, offsets.sectorOffsetZ,
			position);
	}

	template<typename Creation>
	static void CreationPosition(const Creation& creation, float* position)
	{
		position[0] = creation.positionX;
		position[1] = creation.positionY;
		position[2] = creation.positionZ;
	}

	// A vehicle the ped sits in replaces the position; peds and players are
	// never taken as vehicles, so the lookups nest at most three deep.
	void VehiclePosition(EntityLookup lookup, float* position)
	{
		// -1 alone means no vehicle. Id 0 is a valid id and goes to the lookup.
		int32_t vehicleId = Record<CPedGameStateDataNode>().vehicleId;
		if (vehicleId == -1)
		{
			return;
		}
		// The shared pointer keeps the entity alive while its tree is being read.
		std::shared_ptr<SyncEntityState> vehicle = lookup(uint32_t(vehicleId));
		if (vehicle && vehicle->type != kEntityTypePed && vehicle->type != kEntityTypePlayer && vehicle->syncTree)
		{
			vehicle->syncTree->GetPosition(position);
		}
	}

	void PedPosition(float* position)
	{
		// The own position is written first, so it stands whenever there is no lookup, no vehicle,
		// or a vehicle that is unknown or has no tree.
		SectorPosition(Record<CPedSectorPosMapNode>(), position);
		if (EntityLookup lookup = GetEntityLookup())
		{
			VehiclePosition(lookup, position);
		}
	}

	void PlayerPosition(float* position)
	{
		const CPlayerSectorPosNode& own = Record<CPlayerSectorPosNode>();
		SectorPosition(own, position);
		EntityLookup lookup = GetEntityLookup();
		if (!lookup)
		{
			return;
		}
		if (own.hasReferenceEntity)
		{
			// Other players are refused as references; otherwise two players that name each other
			// would recurse without end. A ped is accepted, since its position follows a vehicle
			// but no reference.
			std::shared_ptr<SyncEntityState> reference = lookup(own.referenceEntityId);
			if (reference && reference->type != kEntityTypePlayer && reference->syncTree)
			{
				reference->syncTree->GetPosition(position);
				// The offsets are added to the reference's position, not to the player's own,
				// which the call above has overwritten.
				position[0] += own.referenceOffsetX;
				position[1] += own.referenceOffsetY;
				position[2] += own.referenceOffsetZ;
			}
		}
		// Runs last so that a vehicle overrides the reference position along with its offsets.
		VehiclePosition(lookup, position);
	}
};
}
