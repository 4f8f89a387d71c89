// The rdr3 rows of the entity natives: the natives whose answer follows the
// rdr3 type numbers, those whose node differs, and those that read nothing
// of the rdr3 trees. Every other native reads as the common table says.
// Part of the rdr3 game's unit.

#include "stateengine/src/natives/EntityReaderRows.h"
#include "stateengine/src/core/GameTraits.h"
#include "staterdr3/src/sync/Rdr3DataNodes.h"

#include <cstring>

namespace ky::entity_readers
{
namespace
{
constexpr float kDegreesPerRadian = 57.295776f;

constexpr TypeMask kPedAndPlayer = TypesOf({ 7, 12 });
constexpr TypeMask kPeds = TypesOf({ 0, 7, 12, 21 });
// The vehicles whose health node the entity health reads (not the draft
// vehicle).
constexpr TypeMask kHealthVehicles = TypesOf({ 1, 2, 3, 5, 10, 11, 13, 14 });
constexpr TypeMask kVehicles = kHealthVehicles | TypesOf({ 15 });
constexpr TypeMask kObjects = TypesOf({ 4, 6 });
constexpr TypeMask kAllButPlayers = ~TypesOf({ 12 });

// A ped or player turns only about the vertical axis: its heading.
const void* HeadingRotationOf(SyncTreeBase& tree, Scratch& scratch)
{
	const auto* heading = tree.GetPedOrientation();
	if (heading == nullptr)
	{
		return nullptr;
	}
	const float currentHeading = sync::GameRecord<sync::rdr3::CPedHeadingDataNode>(*heading).currentHeading;
	const float rotation[3] = { 0, 0, currentHeading * kDegreesPerRadian };
	std::memcpy(scratch.bytes, rotation, sizeof(rotation));
	return scratch.bytes;
}

// A helicopter's landing gear counts only when its control state says it
// has one.
const void* HeliLandingGearOf(SyncTreeBase& tree, Scratch& scratch)
{
	const auto* control = tree.GetHeliControl();
	if (control == nullptr)
	{
		return nullptr;
	}
	const uint32_t state = control->hasLandingGear ? control->landingGearState : 0;
	std::memcpy(scratch.bytes, &state, sizeof(state));
	return scratch.bytes;
}

// GET_ENTITY_TYPE: the objects with the pickups and the other kinds that are
// no ped and no vehicle.
constexpr TypeAnswers kEntityTypeClasses = EntityTypeClasses(kPeds, kVehicles, TypesOf({ 4, 6, 8, 23 }));
constexpr TypeAnswers kPlayers = OnlyType(12);

// The draft vehicle has no name of its own: a null string, as for every
// type that is no vehicle.
constexpr TypeAnswers kVehicleTypeNames = NamedTypes({ { 1, "automobile" }, { 2, "bike" }, { 3, "boat" }, { 5, "heli" },
                                                     { 10, "plane" }, { 11, "submarine" }, { 13, "trailer" },
                                                     { 14, "train" } });

constexpr ReaderRow kRdr3Rows[] = {
	// Types by number.
	Row("GET_ENTITY_TYPE", Result::Int).ByType(kEntityTypeClasses),
	Row("IS_PED_A_PLAYER", Result::Bool).ByType(kPlayers),
	Row("GET_VEHICLE_TYPE", Result::Text).ByType(kVehicleTypeNames),
	Row("GET_ALL_PEDS", Result::Handles).For(kPeds),
	Row("GET_ALL_VEHICLES", Result::Handles).For(kVehicles),
	Row("GET_ALL_OBJECTS", Result::Handles).For(kObjects),
	// A player's entity belongs to its client.
	Row("DELETE_ENTITY", Result::Delete).For(kAllButPlayers),

	// Rotation and heading: a ped or player by its heading, anything else
	// by its orientation.
	Row("GET_ENTITY_ROTATION", Result::Vector, &HeadingRotationOf, ScratchFloat(0))
		.For(kPedAndPlayer)
		.Or(&OrientationOf, ScratchFloat(0)),
	Row("GET_ENTITY_HEADING", Result::Float, &HeadingRotationOf, ScratchFloat(2))
		.For(kPedAndPlayer)
		.Or(&OrientationOf, ScratchFloat(2))
		.As(Convert::WrapDegrees),
	Row("GET_PED_DESIRED_HEADING", Result::Float, KY_RECORD(GetPedOrientation), KY_F(rdr3::CPedHeadingDataNode, desiredHeading))
		.For(kPedAndPlayer)
		.As(Convert::DegreesFromNegative),

	// Health by kind: a ped's or player's health state, a vehicle's, none
	// for the rest.
	Row("GET_ENTITY_HEALTH", Result::Int, kPedHealth, KY_F(CPedHealthDataNode, health))
		.For(kPedAndPlayer)
		.Or(kVehicleHealth, KY_F(CVehicleHealthDataNode, health), kHealthVehicles),
	Row("GET_ENTITY_MAX_HEALTH", Result::Int, kPedHealth, KY_F(CPedHealthDataNode, maxHealth)).For(kPedAndPlayer),

	Row("GET_LANDING_GEAR_STATE", Result::Int, &HeliLandingGearOf, kScratchU32)
		.For(TypesOf({ 5 }))
		.Or(kPlane, KY_F(CPlaneGameStateDataNode, landingGearState), TypesOf({ 10 })),

	// The rdr3 camera state holds its two angles side by side.
	Row("GET_PLAYER_CAMERA_ROTATION", Result::Vector, KY_RECORD(GetPlayerCamera), KY_F(rdr3::CPlayerCameraStateDataNode, angleX), P)
		.As(Convert::NoRoll),

	// The rdr3 trees hold no task data, and the rdr3 boat state none of the
	// anchor, wreck or sinking fields: these answer as without the node.
	Row("GET_PED_SPECIFIC_TASK_TYPE", Result::Int),
	Row("IS_BOAT_ANCHORED_AND_FROZEN", Result::Bool),
	Row("IS_BOAT_WRECKED", Result::Bool),
	Row("DOES_BOAT_SINK_WHEN_WRECKED", Result::Bool).Absent(1),
};
}
}

namespace ky::game
{
std::span<const entity_readers::ReaderRow> Rdr3NativeDifferences()
{
	return entity_readers::kRdr3Rows;
}
}
