#pragma once

// What the engine asks of the game it serves. The engine is built once for
// both games; each component links the unit of its own game, which defines
// game::kServed: a GameTraits made from that game's constants (Gta5 or Rdr3
// below) and the readers of the records whose layout is the game's own. The
// engine reads only game::kServed, never a game's name.

#include "core/GameName.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string_view>

namespace ky
{
struct NetGameEventKind;
}

namespace ky::entity_readers
{
struct ReaderRow;
}

namespace ky::relevancy
{
struct PlayerCamera;
}

namespace ky::sync
{
struct PlayerCameraRecord;
struct PedOrientationRecord;
}

namespace ky::sync::rdr3
{
// "UNKNOWN" outside 1 to 14 (the rdr3 tree table).
const char* EntityTypeName(int32_t entityType);
}

namespace ky::game
{
// Which handler indices of a routing bucket's table of 20 hold a script
// array handler; every handler of one game has the same element size and
// count.
struct ArrayHandlerLayout
{
	std::span<const uint8_t> indices;
	int elementSize;
	int elementCount;
};

// The slot tables the other game-specific sources fill.
std::span<const NetGameEventKind> Gta5EventKinds();
std::span<const NetGameEventKind> Rdr3EventKinds();
std::span<const entity_readers::ReaderRow> Gta5NativeDifferences();
std::span<const entity_readers::ReaderRow> Rdr3NativeDifferences();

struct Gta5
{
	static constexpr std::string_view kComponent = "stategta5";
	static constexpr bool Serves(GameName game) { return game == GameName::GTA4 || game == GameName::GTA5; }

	// Bits of the entity type in a clone create, both ways.
	static constexpr int kTypeFieldBits = 4;

	static constexpr int32_t kPedType = 6;
	static constexpr int32_t kPlayerType = 11;
	static constexpr int32_t kTrainType = 13;
	static constexpr int32_t kPickupPlacementType = 8;

	static constexpr bool IsPlayer(int32_t type) { return type == kPlayerType; }
	// The types whose ped game state names a vehicle seat.
	static constexpr bool TracksSeat(int32_t type) { return type == kPedType || type == kPlayerType; }
	// Automobile, Bike, Boat, Heli, Plane, Submarine, Trailer and Train.
	static constexpr bool IsVehicle(int32_t type) { return type >= 0 && type < 14 && (0x3617u >> type & 1) != 0; }

	// How far the view frustum test widens around an entity of the type.
	static constexpr float SphereRadius(int32_t type)
	{
		constexpr float kRadii[] = {5.0f, 5.0f, 15.0f, 5.0f, 15.0f, 5.0f, 2.5f, 5.0f, 5.0f, 15.0f, 5.0f, 2.5f, 5.0f, 5.0f};
		return type >= 0 && type < 14 ? kRadii[type] : 5.0f;
	}

	// The carriages of a train move between owners and scopes together.
	static constexpr bool kTrainLinkage = true;

	// Big mode's per-client table of the other players in scope.
	static constexpr int kPlayerSlots = 128;
	using PlayerSlotSet = std::bitset<kPlayerSlots>;
	// From 127 down, never 31; -1 when every slot is taken.
	template<typename SlotSet = PlayerSlotSet>
	static int32_t FindFreePlayerSlot(const SlotSet& used)
	{
		for (int32_t slot = kPlayerSlots - 1; slot >= 0; --slot)
		{
			if (slot != 31 && !used.test(size_t(slot)))
			{
				return slot;
			}
		}
		return -1;
	}

	static constexpr uint8_t kArrayHandlerIndices[] = {4, 7};
	static constexpr ArrayHandlerLayout kArrayHandlers{kArrayHandlerIndices, 128, 50};
	// A write whose packet ends before its declared length keeps zeros for
	// the missing bytes.
	static constexpr bool kRefusesShortArrayWrite = false;

	// The length hack (16-bit object ids) follows tandem_enableBeyond.
	static constexpr bool kLengthHackAllowed = true;
	// no_dummy and relaxed look at an object's creation data and attachment.
	static constexpr bool kLockdownReadsTreeData = true;

	// The request-control filter with its native.
	static constexpr bool kRequestControlFilter = true;

	static std::string_view EntityTypeName(int32_t type)
	{
		constexpr std::string_view kNames[] = {
			"Automobile", "Bike", "Boat", "Door", "Heli", "Object", "Ped",
			"Pickup", "PickupPlacement", "Plane", "Submarine", "Player", "Trailer", "Train",
		};
		return type >= 0 && size_t(type) < std::size(kNames) ? kNames[type] : std::string_view("UNKNOWN");
	}

	// The network game events the server decides on (NetGameEventKinds.cpp).
	static std::span<const NetGameEventKind> EventKinds() { return Gta5EventKinds(); }
	// Later game builds number the legacy event types differently
	// (NormaliseEventType).
	static constexpr bool kEventTypesFollowBuild = true;
	// Rows of the entity natives that replace or add to the common rows
	// (Gta5EntityNatives.cpp).
	static std::span<const entity_readers::ReaderRow> NativeDifferences() { return Gta5NativeDifferences(); }
};

struct Rdr3
{
	static constexpr std::string_view kComponent = "staterdr3";
	static constexpr bool Serves(GameName game) { return game == GameName::RDR3; }

	static constexpr int kTypeFieldBits = 5;

	static constexpr int32_t kPedType = 7;
	static constexpr int32_t kPlayerType = 12;
	static constexpr int32_t kTrainType = 14;
	static constexpr int32_t kPickupPlacementType = 9;

	static constexpr bool IsPlayer(int32_t type) { return type == kPlayerType; }
	static constexpr bool TracksSeat(int32_t type) { return type == kPedType || type == kPlayerType; }
	// Automobile, Bike, Boat, Heli, Plane, Submarine, Trailer, Train and the
	// draft vehicle (15).
	static constexpr bool IsVehicle(int32_t type) { return type >= 0 && type < 16 && (0xEC2Eu >> type & 1) != 0; }

	// 2.5 for the ped-like types (0, 7, 12, 21), 15 for boats, helis and
	// planes, 5 for every other type.
	static constexpr float SphereRadius(int32_t type)
	{
		switch (type)
		{
			case 0:
			case 7:
			case 12:
			case 21:
				return 2.5f;
			case 3:
			case 5:
			case 10:
				return 15.0f;
			default:
				return 5.0f;
		}
	}

	// Every carriage is judged and handed over on its own.
	static constexpr bool kTrainLinkage = false;

	static constexpr int kPlayerSlots = 32;
	using PlayerSlotSet = std::bitset<kPlayerSlots>;
	// From 30 down; 31 and 16 are never handed out (a candidate of 31 is
	// read as 30, one of 16 as 15); -1 when every slot is taken.
	template<typename SlotSet = PlayerSlotSet>
	static int32_t FindFreePlayerSlot(const SlotSet& used)
	{
		for (int32_t slot = 30; slot >= 0; --slot)
		{
			if (slot == 16)
			{
				continue;
			}
			if (!used.test(size_t(slot)))
			{
				return slot;
			}
		}
		return -1;
	}

	static constexpr uint8_t kArrayHandlerIndices[] = {16};
	static constexpr ArrayHandlerLayout kArrayHandlers{kArrayHandlerIndices, 128, 400};
	// A write whose packet holds fewer bytes than its length is refused.
	static constexpr bool kRefusesShortArrayWrite = true;

	// The rdr3 wire carries 13-bit object ids whatever tandem_enableBeyond
	// says.
	static constexpr bool kLengthHackAllowed = false;
	// no_dummy behaves as relaxed: only the population type and the
	// creation token count.
	static constexpr bool kLockdownReadsTreeData = false;

	static constexpr bool kRequestControlFilter = false;

	static std::string_view EntityTypeName(int32_t type) { return sync::rdr3::EntityTypeName(type); }

	// The rdr3 network game events (Rdr3EventKinds.cpp).
	static std::span<const NetGameEventKind> EventKinds() { return Rdr3EventKinds(); }
	static constexpr bool kEventTypesFollowBuild = false;
	// The rdr3 differences of the entity natives (Rdr3EntityNatives.cpp).
	static std::span<const entity_readers::ReaderRow> NativeDifferences() { return Rdr3NativeDifferences(); }
};

// The engine's per-client table of player slots holds as many as the game
// with the most.
constexpr int kMostPlayerSlots = 128;
static_assert(Gta5::kPlayerSlots <= kMostPlayerSlots && Rdr3::kPlayerSlots <= kMostPlayerSlots);
using PlayerSlots = std::bitset<kMostPlayerSlots>;

// The natives that make entities on the server, which write a game's own
// trees: its unit registers them and names them.
struct ServerSetterHooks
{
	void (*registerAll)();
	bool (*isSetter)(std::string_view native);
};

// A game's constants as data, with the readers of the records whose layout
// differs between the games (each record is its game's own type behind the
// slot's empty record).
struct GameTraits
{
	std::string_view component;
	bool (*serves)(GameName game);

	int typeFieldBits;
	int32_t pedType;
	int32_t playerType;
	int32_t trainType;
	int32_t pickupPlacementType;
	// One bit per vehicle type.
	uint32_t vehicleTypes;
	// The view frustum's widening for each type below the table's end; every
	// game widens a type beyond it by 5.
	std::array<float, 32> sphereRadii;

	bool trainLinkage;
	int32_t (*findFreePlayerSlot)(const PlayerSlots& used);
	ArrayHandlerLayout arrayHandlers;
	bool refusesShortArrayWrite;
	bool lengthHackAllowed;
	bool lockdownReadsTreeData;
	// Null in a game whose creation natives exist only as RPC natives.
	const ServerSetterHooks* serverSetters;
	bool requestControlFilter;

	std::string_view (*entityTypeName)(int32_t type);
	std::span<const NetGameEventKind> (*eventKinds)();
	bool eventTypesFollowBuild;
	std::span<const entity_readers::ReaderRow> (*nativeDifferences)();

	relevancy::PlayerCamera (*readCamera)(const sync::PlayerCameraRecord& record);
	// A ped's current heading, radians.
	float (*pedHeading)(const sync::PedOrientationRecord& record);

	bool IsPlayer(int32_t type) const { return type == playerType; }
	bool TracksSeat(int32_t type) const { return type == pedType || type == playerType; }
	bool IsVehicle(int32_t type) const { return uint32_t(type) < 32 && (vehicleTypes >> type & 1) != 0; }
	float SphereRadius(int32_t type) const { return uint32_t(type) < sphereRadii.size() ? sphereRadii[type] : 5.0f; }
};

// The traits of a game's constants; its unit adds the record readers.
template<typename Game>
constexpr GameTraits TraitsOf(relevancy::PlayerCamera (*readCamera)(const sync::PlayerCameraRecord&),
                              float (*pedHeading)(const sync::PedOrientationRecord&),
                              const ServerSetterHooks* serverSetters)
{
	uint32_t vehicles = 0;
	std::array<float, 32> radii{};
	for (int32_t type = 0; type < 32; ++type)
	{
		vehicles |= Game::IsVehicle(type) ? 1u << type : 0u;
		radii[size_t(type)] = Game::SphereRadius(type);
	}
	return GameTraits{
		.component = Game::kComponent,
		.serves = &Game::Serves,
		.typeFieldBits = Game::kTypeFieldBits,
		.pedType = Game::kPedType,
		.playerType = Game::kPlayerType,
		.trainType = Game::kTrainType,
		.pickupPlacementType = Game::kPickupPlacementType,
		.vehicleTypes = vehicles,
		.sphereRadii = radii,
		.trainLinkage = Game::kTrainLinkage,
		.findFreePlayerSlot = &Game::template FindFreePlayerSlot<PlayerSlots>,
		.arrayHandlers = Game::kArrayHandlers,
		.refusesShortArrayWrite = Game::kRefusesShortArrayWrite,
		.lengthHackAllowed = Game::kLengthHackAllowed,
		.lockdownReadsTreeData = Game::kLockdownReadsTreeData,
		.serverSetters = serverSetters,
		.requestControlFilter = Game::kRequestControlFilter,
		.entityTypeName = &Game::EntityTypeName,
		.eventKinds = &Game::EventKinds,
		.eventTypesFollowBuild = Game::kEventTypesFollowBuild,
		.nativeDifferences = &Game::NativeDifferences,
		.readCamera = readCamera,
		.pedHeading = pedHeading,
	};
}

// The game this component serves, defined by its game's unit
// (stategta5/src/Gta5Game.cpp, staterdr3/src/Rdr3Game.cpp).
extern const GameTraits kServed;

// Code built for one game alone (its tests and benchmarks) may name that
// game's constants; the engine is built for neither and cannot.
#if defined(QUOVAN_SYNC_GAME_RDR3)
using Traits = Rdr3;
#elif defined(QUOVAN_SYNC_GAME_GTA5)
using Traits = Gta5;
#endif

// Clears a slot's bit; a slot outside the table changes nothing.
template<typename SlotSet>
void ReleasePlayerSlot(SlotSet& used, int32_t slot)
{
	if (slot >= 0 && size_t(slot) < used.size())
	{
		used.reset(size_t(slot));
	}
}
}
