// The gta5 rows of the entity natives whose answer follows the gta5 type
// numbers (Automobile 0, Bike 1, Boat 2, Door 3, Heli 4, Object 5, Ped 6,
// Pickup 7, PickupPlacement 8, Plane 9, Submarine 10, Player 11, Trailer 12,
// Train 13): an entity's kind, the lists of the world's entities, and the
// removal of one. Without entity sync the world holds none, so the lists
// are empty. Part of the
// gta5 game's unit; the rdr3 game has rows of its own.

#include "stateengine/src/natives/EntityReaderRows.h"
#include "stateengine/src/core/GameTraits.h"

namespace ky::entity_readers
{
namespace
{
constexpr TypeMask kPeds = TypesOf({ 6, 11 });
constexpr TypeMask kVehicles = TypesOf({ 0, 1, 2, 4, 9, 10, 12, 13 });
constexpr TypeMask kObjects = TypesOf({ 3, 5 });
constexpr TypeAnswers kEntityTypeClasses = EntityTypeClasses(kPeds, kVehicles, kObjects);
constexpr TypeAnswers kPlayers = OnlyType(11);
constexpr TypeMask kAllButPlayers = ~TypesOf({ 11 });

constexpr TypeAnswers kVehicleTypeNames = NamedTypes({ { 0, "automobile" }, { 1, "bike" }, { 2, "boat" }, { 4, "heli" },
                                                     { 9, "plane" }, { 10, "submarine" }, { 12, "trailer" },
                                                     { 13, "train" } });

constexpr ReaderRow kGta5Rows[] = {
	Row("GET_ENTITY_TYPE", Result::Int).ByType(kEntityTypeClasses),
	Row("IS_PED_A_PLAYER", Result::Bool).ByType(kPlayers),
	Row("GET_VEHICLE_TYPE", Result::Text).ByType(kVehicleTypeNames),
	Row("GET_ALL_PEDS", Result::Handles).For(kPeds),
	Row("GET_ALL_VEHICLES", Result::Handles).For(kVehicles),
	Row("GET_ALL_OBJECTS", Result::Handles).For(kObjects),
	// A player's entity belongs to its client.
	Row("DELETE_ENTITY", Result::Delete).For(kAllButPlayers),
};
}
}

namespace ky::game
{
std::span<const entity_readers::ReaderRow> Gta5NativeDifferences()
{
	return entity_readers::kGta5Rows;
}
}
