// The body and payload tables of the rdr3 records. Every one-bit field is
// read by ReadBit (false at the end, without moving) unless the layout
// reads it as a 1-bit number; an optional 32-bit value is a presence bit
// in the record's scratch slot followed by the value when it is set.

#include "stateengine/src/events/Rdr3NetEventRecords.h"
#include "stateengine/src/events/NetEventRows.h"

namespace ky::netevent::rdr3
{
namespace
{
using namespace rows;

// The bit count in Mask matches the width of the rows that use the factor: 12 bits for the local
// positions, 20 for the weapon's f100, 15 for f96, 17 for the projectile's f152 and 10 for the
// lightning's f88. A row's width and its factor must change together, or the value is rescaled.
constexpr float k20 = Multiplier(20.0f, Mask(12));
constexpr float k350 = Multiplier(350.0f, Mask(20));
constexpr float k200 = Multiplier(200.0f, Mask(15));
constexpr float k8000 = Multiplier(8000.0f, Mask(17));
// A fixed step rather than a range divided by a mask: a raw weaponDamage of 255 stands for 25.5.
constexpr float kTenth = 0.1f;
constexpr float kThousandth = Multiplier(1.0f, Mask(10));

// A flag that says whether a 32-bit value follows (O32). The flag lands in
// `present`, which the next optional reuses; the value stays 0 without it.
constexpr Row Present(uint8_t present, Term when = {})
{
	return When(Bit(present), when);
}
constexpr Row Optional(uint8_t slot, uint8_t present, Term when = {})
{
	// The outer condition is passed again beside the flag. The flag slot is shared, so it can't
	// tell by itself whether this value's own presence bit was read or an earlier optional left
	// it. The row must directly follow its Present row and carry the same condition.
	return When(U(slot, 32), Set(present), when);
}

// The high part of a field read as two numbers, low part first.
constexpr Row High(uint8_t slot, uint8_t bits, uint8_t shift)
{
	// With a shift of 32, a low part of 5 and a high part of 1 make 4294967296 + 5 = 4294967301.
	// The shift equals the width of the low part, so the two belong together.
	Row row = U(slot, bits);
	row.shift = shift;
	return row;
}

namespace weapon_damage
{
// Slot numbers in the record; the wire order is that of kBody. localPosX, localPosY and localPosZ
// must stay neighbours, since one row with a count of three names just the first. present, hasF162
// and hasF176 steer the reading and have no payload key.
enum : uint8_t
{
	damageType, weaponType, f92, overrideDefaultDamage, hitEntityWeapon, hitWeaponAmmoAttachment, silenced, f201,
	damageFlags, hasActionResult, actionResultName, actionResultId, f124, f120, f136, f132, weaponDamage, f100,
	isNetTargetPos, localPosX, localPosY, localPosZ, damageTime, f184, f156, hasVehicleData, parentGlobalId,
	hitGlobalId, f140, f144, f148, tyreIndex, suspensionIndex, f152, f202, f203, f204, f197, f205, f206, f176,
	f177, f170, f162, present, hasF162, hasF176,
};

// Rows stand in wire order, and a condition needs its slot filled by an earlier row. damageType
// has two bits, so {0, 1, 2} and {3} cover its values: the first three send parentGlobalId and
// hitGlobalId, while 3 sends hitGlobalId just with an action result. A set hasActionResult adds
// 114 bits, or 146 when f132 is present; a set overrideDefaultDamage adds 18 + 20. The flag of
// f162 comes before that of f176, but the values follow the other way round: f176, f177 and f170,
// then f162.
constexpr Row kBody[] = {
	U(damageType, 2),
	Present(present),
	Optional(weaponType, present),
	Present(present),
	Optional(f92, present),
	Bit(overrideDefaultDamage),
	Bit(hitEntityWeapon),
	Bit(hitWeaponAmmoAttachment),
	Bit(silenced),
	U(f201, 1),
	U(damageFlags, 32),
	High(damageFlags, 14, 32),
	Bit(hasActionResult),
	When(U(actionResultName, 32), Set(hasActionResult)),
	When(U(actionResultId, 16), Set(hasActionResult)),
	When(U(f124, 32), Set(hasActionResult)),
	When(U(f120, 32), Set(hasActionResult)),
	When(Bit(f136), Set(hasActionResult)),
	Present(present, Set(hasActionResult)),
	Optional(f132, present, Set(hasActionResult)),
	When(F(weaponDamage, 18, kTenth), Set(overrideDefaultDamage)),
	When(F(f100, 20, k350), Set(overrideDefaultDamage)),
	Bit(isNetTargetPos),
	When(SF(localPosX, 12, k20, 3), Set(isNetTargetPos)),
	When(U(damageTime, 32), OneOf(damageType, {3})),
	When(U(f184, 2), OneOf(damageType, {3})),
	When(Id(hitGlobalId), OneOf(damageType, {3}), Set(hasActionResult)),
	When(U(f156, 11), OneOf(damageType, {3})),
	When(Id(parentGlobalId), OneOf(damageType, {0, 1, 2})),
	When(Id(hitGlobalId), OneOf(damageType, {0, 1, 2})),
	Present(present, OneOf(damageType, {2, 3})),
	Optional(f140, present, OneOf(damageType, {2, 3})),
	Present(present, OneOf(damageType, {2, 3})),
	Optional(f144, present, OneOf(damageType, {2, 3})),
	When(U(f148, 6), OneOf(damageType, {2, 3})),
	// A hit on a vehicle or a ped sends its local position again; the
	// second reading is the one kept.
	When(SF(localPosX, 12, k20, 3), OneOf(damageType, {0, 1})),
	When(Bit(hasVehicleData), OneOf(damageType, {1})),
	When(U(tyreIndex, 4), OneOf(damageType, {1}), Set(hasVehicleData)),
	When(U(suspensionIndex, 4), OneOf(damageType, {1}), Set(hasVehicleData)),
	U(f152, 32),
	Bit(f202),
	Bit(f203),
	Bit(f204),
	Bit(f197),
	Bit(f205),
	Bit(f206),
	Bit(hasF162),
	Bit(hasF176),
	When(U(f176, 8), Set(hasF176), {}, 255.0f),
	When(U(f177, 3), Set(hasF176)),
	When(U(f170, 32), Set(hasF176)),
	When(U(f162, 16), Set(hasF162)),
};

// The keys carry no conditions, so this table doesn't show which fields a given hit really sent.
// hitGlobalIds has no row in kBody: CompleteHitList supplies the list, from the hit entity or from
// the targets. damageFlags needs a 64-bit kind because its two rows fill 46 bits.
constexpr Key kPayload[] = {
	{"damageType", KT::Uint, damageType},
	{"weaponType", KT::Uint, weaponType},
	{"f92", KT::Uint, f92},
	{"overrideDefaultDamage", KT::Bool, overrideDefaultDamage},
	{"hitEntityWeapon", KT::Bool, hitEntityWeapon},
	{"hitWeaponAmmoAttachment", KT::Bool, hitWeaponAmmoAttachment},
	{"silenced", KT::Bool, silenced},
	{"f201", KT::Uint, f201},
	{"damageFlags", KT::Uint64, damageFlags},
	{"hasActionResult", KT::Bool, hasActionResult},
	{"actionResultName", KT::Uint, actionResultName},
	{"actionResultId", KT::Uint, actionResultId},
	{"f124", KT::Uint, f124},
	{"f120", KT::Uint, f120},
	{"f136", KT::Bool, f136},
	{"f132", KT::Uint, f132},
	{"weaponDamage", KT::Float, weaponDamage},
	{"f100", KT::Float, f100},
	{"isNetTargetPos", KT::Bool, isNetTargetPos},
	{"localPosX", KT::Float, localPosX},
	{"localPosY", KT::Float, localPosY},
	{"localPosZ", KT::Float, localPosZ},
	{"damageTime", KT::Uint, damageTime},
	{"f184", KT::Uint, f184},
	{"f156", KT::Uint, f156},
	{"hasVehicleData", KT::Bool, hasVehicleData},
	{"parentGlobalId", KT::Uint, parentGlobalId},
	{"hitGlobalId", KT::Uint, hitGlobalId},
	{"f140", KT::Uint, f140},
	{"f144", KT::Uint, f144},
	{"f148", KT::Uint, f148},
	{"hitGlobalIds", KT::IdList, 0},
	{"tyreIndex", KT::Uint, tyreIndex},
	{"suspensionIndex", KT::Uint, suspensionIndex},
	{"f152", KT::Uint, f152},
	{"f202", KT::Bool, f202},
	{"f203", KT::Bool, f203},
	{"f204", KT::Bool, f204},
	{"f197", KT::Bool, f197},
	{"f205", KT::Bool, f205},
	{"f206", KT::Bool, f206},
	{"f176", KT::Uint, f176},
	{"f177", KT::Uint, f177},
	{"f170", KT::Uint, f170},
	{"f162", KT::Uint, f162},
};
}

namespace weapon_damage_reply
{
enum : uint8_t { health, time, f185, f203, f188 };
// A reply takes 14 + 32 + 1 + 1 = 48 bits, and 53 when f185 is set. f188 depends on f185 but
// follows f203 on the wire.
constexpr Row kBody[] = {U(health, 14), U(time, 32), Bit(f185), Bit(f203), When(U(f188, 5), Set(f185))};
constexpr Key kPayload[] = {
	{"health", KT::Uint, health}, {"time", KT::Uint, time}, {"f185", KT::Bool, f185},
	{"f203", KT::Bool, f203},     {"f188", KT::Uint, f188},
};
}

namespace respawn
{
enum : uint8_t { posX, posY, posZ, f80, f88, f92, f96, f97, f99, f100, f101 };
// One Position row stands for posX, posY and posZ, so the enum has to keep these three side by
// side. No row has a condition, so the layout is the same for each message.
constexpr Row kBody[] = {
	Position(posX, 19), U(f80, 32), Id(f88), U(f92, 32), Bit(f96), Bit(f97), Bit(f99), Bit(f100), Bit(f101),
};
constexpr Key kPayload[] = {
	{"posX", KT::Float, posX}, {"posY", KT::Float, posY}, {"posZ", KT::Float, posZ},  {"f80", KT::Int, f80},
	{"f88", KT::Int, f88},     {"f92", KT::Int, f92},     {"f96", KT::Bool, f96},     {"f97", KT::Bool, f97},
	{"f99", KT::Bool, f99},    {"f100", KT::Bool, f100},  {"f101", KT::Bool, f101},
};
}

// The reply is one bit: over V2 data that is the first byte's top bit, or
// false when there is no data.
namespace respawn_reply
{
enum : uint8_t { respawnFailedResult };
constexpr Row kBody[] = {Bit(respawnFailedResult)};
constexpr Key kPayload[] = {{"respawnFailedResult", KT::Bool, respawnFailedResult}};
}

namespace explosion
{
// Three triples (posX, unkX and posX256 with their y and z) are filled from their first slot and
// must stay in order. present serves f180 and then f184, which works because the first flag is
// used before the second is read.
enum : uint8_t {
	f218, f240, ownerNetId, f246, explosionType, damageScale, posX, posY, posZ, f274, f120, cameraShake, isAudible,
	f221, isInvisible, f142, f273, unkHash1436, attachEntityId, f244, unkX, unkY, unkZ, f223, f225, f226, f276,
	f180, f184, posX256, posY256, posZ256, f272, f250, f248, present,
};
// Bit(kNoSlot) keeps no value, but its bit must still be consumed, or the rows from f223 on would
// start one bit early. unkHash1436 depends on the game build, so without it the fields behind it
// start 32 bits sooner. f274 is read early and decides much later whether posX256 follows. f248
// depends on both f272 and f250 and so has to come after them.
constexpr Row kBody[] = {
	U(f218, 16),
	Id(f240),
	Id(ownerNetId),
	Id(f246),
	S(explosionType, 6),
	F(damageScale, 8, kByte),
	Position(posX, 22),
	Bit(f274),
	U(f120, 16),
	F(cameraShake, 8, kSeventh),
	Bit(isAudible),
	Bit(f221),
	Bit(isInvisible),
	Bit(f142),
	Bit(f273),
	When(U(unkHash1436, 32), Build(1436)),
	Id(attachEntityId),
	U(f244, 5),
	SF(unkX, 15, k1_1, 3),
	Bit(kNoSlot),
	Bit(f223),
	Bit(f225),
	Bit(f226),
	Bit(f276),
	Present(present),
	Optional(f180, present),
	Present(present),
	Optional(f184, present),
	When(Position(posX256, 31), Set(f274)),
	Bit(f272),
	When(U(f250, 16), Set(f272)),
	When(U(f248, 8), Set(f272), Set(f250)),
};
constexpr Key kPayload[] = {
	{"f218", KT::Uint, f218},
	{"f240", KT::Uint, f240},
	{"ownerNetId", KT::Int, ownerNetId},
	{"f246", KT::Uint, f246},
	{"explosionType", KT::Int, explosionType},
	{"damageScale", KT::Float, damageScale},
	{"posX", KT::Float, posX},
	{"posY", KT::Float, posY},
	{"posZ", KT::Float, posZ},
	{"f274", KT::Bool, f274},
	{"f120", KT::Uint, f120},
	{"cameraShake", KT::Float, cameraShake},
	{"isAudible", KT::Bool, isAudible},
	{"f221", KT::Bool, f221},
	{"isInvisible", KT::Bool, isInvisible},
	{"f142", KT::Bool, f142},
	{"f273", KT::Bool, f273},
	{"unkHash1436", KT::Uint, unkHash1436},
	{"attachEntityId", KT::Uint, attachEntityId},
	{"f244", KT::Uint, f244},
	{"unkX", KT::Float, unkX},
	{"unkY", KT::Float, unkY},
	{"unkZ", KT::Float, unkZ},
	{"f223", KT::Bool, f223},
	{"f225", KT::Bool, f225},
	{"f226", KT::Bool, f226},
	{"f276", KT::Bool, f276},
	{"f180", KT::Uint, f180},
	{"f184", KT::Uint, f184},
	{"posX256", KT::Float, posX256},
	{"posY256", KT::Float, posY256},
	{"posZ256", KT::Float, posZ256},
	{"f272", KT::Bool, f272},
	{"f250", KT::Uint, f250},
	{"f248", KT::Uint, f248},
};
}

namespace projectile
{
enum : uint8_t {
	ownerId, projectileHash, weaponHash, initialPositionX, initialPositionY, initialPositionZ, targetEntity,
	firePositionX, firePositionY, firePositionZ, effectGroup, f148, f150, f149, unkX80, unkY80, unkZ80, f136, f152,
	f146, throwTaskSequence, f151, present,
};
// f152 has a presence flag but is 17 bits wide, so it is spelled out as Bit and When; Optional
// would read 32 bits. Both flags, f136 and present, are read before the fields they guard: f152
// first, then throwTaskSequence and f151. f146 closes the message, although the payload lists it
// before throwTaskSequence.
constexpr Row kBody[] = {
	Id(ownerId),
	U(projectileHash, 32),
	U(weaponHash, 32),
	SF(initialPositionX, 31, k16000, 3),
	Id(targetEntity),
	SF(firePositionX, 15, k1_1, 3),
	U(effectGroup, 5),
	Bit(f148),
	Bit(f150),
	Bit(f149),
	When(SF(unkX80, 15, k400, 3), Set(f149)),
	Bit(f136),
	Bit(present),
	When(SF(f152, 17, k8000), Set(present), {}, -1.0f),
	When(U(throwTaskSequence, 32), Set(f136)),
	When(Bit(f151), Set(f136)),
	U(f146, 16),
};
constexpr Key kPayload[] = {
	{"ownerId", KT::Int, ownerId},
	{"projectileHash", KT::Int, projectileHash},
	{"weaponHash", KT::Int, weaponHash},
	{"initialPositionX", KT::Float, initialPositionX},
	{"initialPositionY", KT::Float, initialPositionY},
	{"initialPositionZ", KT::Float, initialPositionZ},
	{"targetEntity", KT::Int, targetEntity},
	{"firePositionX", KT::Float, firePositionX},
	{"firePositionY", KT::Float, firePositionY},
	{"firePositionZ", KT::Float, firePositionZ},
	{"effectGroup", KT::Int, effectGroup},
	{"f148", KT::Bool, f148},
	{"f150", KT::Bool, f150},
	{"f149", KT::Bool, f149},
	{"unkX80", KT::Float, unkX80},
	{"unkY80", KT::Float, unkY80},
	{"unkZ80", KT::Float, unkZ80},
	{"f136", KT::Bool, f136},
	{"f152", KT::Float, f152},
	{"f146", KT::Uint, f146},
	{"throwTaskSequence", KT::Int, throwTaskSequence},
	{"f151", KT::Bool, f151},
};
}

namespace clear_ped_tasks
{
enum : uint8_t { pedId, immediately };
// immediately is a 1-bit number row, like f201 of the weapon record, yet it is listed as Bool
// where f201 is Uint.
constexpr Row kBody[] = {Id(pedId), U(immediately, 1)};
constexpr Key kPayload[] = {{"pedId", KT::Uint, pedId}, {"immediately", KT::Bool, immediately}};
}

namespace lightning
{
enum : uint8_t { f84, f88 };
// Thirteen bits in all. The factor spreads the 10-bit f88 over 0 to 1: raw 1023 gives about 1 and
// raw 512 about 0.5.
constexpr Row kBody[] = {U(f84, 3), F(f88, 10, kThousandth)};
constexpr Key kPayload[] = {{"f84", KT::Uint, f84}, {"f88", KT::Float, f88}};
}

namespace end_loot
{
enum : uint8_t { targetId, f58, f59, f60 };
constexpr Row kBody[] = {Id(targetId), Bit(f58), Bit(f59), U(f60, 3)};
constexpr Key kPayload[] = {
	{"targetId", KT::Uint, targetId}, {"f58", KT::Bool, f58}, {"f59", KT::Bool, f59}, {"f60", KT::Uint, f60},
};
}

namespace carry_state
{
enum : uint8_t { carriableId, parentId, carrierId };
// The carriable comes first here, but the carrier does in the stow, pickup and place events, and
// stow_complete sends the vehicle ahead of the carriable. A swapped pair of ids would still parse
// and merely report the wrong entities, so the order needs care.
constexpr Row kBody[] = {Id(carriableId), Id(parentId), Id(carrierId)};
constexpr Key kPayload[] = {
	{"carriableId", KT::Uint, carriableId}, {"parentId", KT::Uint, parentId}, {"carrierId", KT::Uint, carrierId},
};
}

namespace stow_start
{
enum : uint8_t { carrierId, carriableId, vehicleId };
constexpr Row kBody[] = {Id(carrierId), Id(carriableId), Id(vehicleId)};
constexpr Key kPayload[] = {
	{"carrierId", KT::Uint, carrierId}, {"carriableId", KT::Uint, carriableId}, {"vehicleId", KT::Uint, vehicleId},
};
}

namespace pickup_carriable
{
enum : uint8_t { carrierId, carriableId, f60, parentId };
// f60 sits between the second and third id, whereas place_carriable sends its three ids in a row
// and its flags after them.
constexpr Row kBody[] = {Id(carrierId), Id(carriableId), Bit(f60), Id(parentId)};
constexpr Key kPayload[] = {
	{"carrierId", KT::Uint, carrierId}, {"carriableId", KT::Uint, carriableId}, {"f60", KT::Bool, f60},
	{"parentId", KT::Uint, parentId},
};
}

namespace place_carriable
{
enum : uint8_t { carrierId, carriableId, parentId, f62, f63, f64, present };
// f64 costs one bit when it is absent and 33 when it is present.
constexpr Row kBody[] = {
	Id(carrierId), Id(carriableId), Id(parentId), U(f62, 4), Bit(f63), Present(present), Optional(f64, present),
};
constexpr Key kPayload[] = {
	{"carrierId", KT::Uint, carrierId}, {"carriableId", KT::Uint, carriableId}, {"parentId", KT::Uint, parentId},
	{"f62", KT::Uint, f62},             {"f63", KT::Bool, f63},                 {"f64", KT::Uint, f64},
};
}

namespace stow_complete
{
enum : uint8_t { carrierId, vehicleId, carriableId, f70, f72, f76, posX, posY, posZ, f96, f100, present };
// f76 and the position start 32 bits later when f72 is sent. The position is again one row with a
// count of three, so posX, posY and posZ must stay neighbours in the enum.
constexpr Row kBody[] = {
	Id(carrierId), Id(vehicleId), Id(carriableId), Bit(f70),   Present(present), Optional(f72, present),
	U(f76, 32),    SF(posX, 31, k16000, 3),        SF(f96, 15, k200), Bit(f100),
};
constexpr Key kPayload[] = {
	{"carrierId", KT::Uint, carrierId}, {"vehicleId", KT::Uint, vehicleId}, {"carriableId", KT::Uint, carriableId},
	{"f70", KT::Bool, f70},             {"f72", KT::Uint, f72},             {"f76", KT::Uint, f76},
	{"posX", KT::Float, posX},          {"posY", KT::Float, posY},          {"posZ", KT::Float, posZ},
	{"f96", KT::Float, f96},            {"f100", KT::Bool, f100},
};
}

// These are the records with the most slots: 47 for the weapon hit, 36 for the explosion and 23
// for the projectile. The others here have 12 or fewer; one that grows beyond these belongs in
// this check.
static_assert(FitsRecord(weapon_damage::kBody) && FitsRecord(explosion::kBody) && FitsRecord(projectile::kBody));
}

// The last argument names the slot of the hit entity, and the weapon hit is the one format here
// that passes it. The header declares these objects extern; without that, a const at namespace
// scope would be private to this file.
const Format kWeaponDamageEvent{
    "CWeaponDamageEvent", weapon_damage::kBody, weapon_damage::kPayload, {}, Shape::Map, weapon_damage::hitGlobalId};
// A reply shares its type number and hash with its event in the kind table and differs by the
// reply rule, so it needs a format of its own.
const Format kWeaponDamageReply{"CWeaponDamageEventReply", weapon_damage_reply::kBody, weapon_damage_reply::kPayload};
const Format kRespawnPlayerPedEvent{"CRespawnPlayerPedEvent", respawn::kBody, respawn::kPayload};
const Format kRespawnPlayerPedReply{"CRespawnPlayerPedReply", respawn_reply::kBody, respawn_reply::kPayload};
const Format kExplosionEvent{"CExplosionEvent", explosion::kBody, explosion::kPayload};
const Format kStartProjectileEvent{"CStartProjectileEvent", projectile::kBody, projectile::kPayload};
const Format kClearPedTasksEvent{"CClearPedTasksEvent", clear_ped_tasks::kBody, clear_ped_tasks::kPayload};
const Format kLightningEvent{"CLightningEvent", lightning::kBody, lightning::kPayload};
const Format kEndLootEvent{"CEndLootEvent", end_loot::kBody, end_loot::kPayload};
const Format kSendCarriableUpdateCarryStateEvent{"CSendCarriableUpdateCarryStateEvent", carry_state::kBody,
                                                 carry_state::kPayload};
const Format kCarriableVehicleStowStartEvent{"CCarriableVehicleStowStartEvent", stow_start::kBody,
                                             stow_start::kPayload};
const Format kPickupCarriableEvent{"CPickupCarriableEvent", pickup_carriable::kBody, pickup_carriable::kPayload};
const Format kPlaceCarriableOntoParentEvent{"CPlaceCarriableOntoParentEvent", place_carriable::kBody,
                                            place_carriable::kPayload};
const Format kCarriableVehicleStowCompleteEvent{"CCarriableVehicleStowCompleteEvent", stow_complete::kBody,
                                                stow_complete::kPayload};
}
