// The body and payload tables of every inspected record kind. Slots are
// named per record; the payload keys are written exactly as scripts see
// them, in their order.

#include "stateengine/src/events/NetEventRecords.h"
#include "stateengine/src/events/NetEventRows.h"

namespace ky::netevent
{
namespace
{
using namespace rows;

// The multipliers of the bodies, each computed once.
constexpr float k55 = Multiplier(55.0f, Mask(15));
// The largest 15-bit magnitude, 32767, maps to a full turn in radians, and the sign bit of the
// rows using it mirrors the range below 0.
constexpr float kTurn = Multiplier(6.2831855f, Mask(15));
constexpr float k90 = Multiplier(90.0f, Mask(16));
constexpr float k25 = Multiplier(25.0f, Mask(16));
constexpr float k10 = Multiplier(10.0f, Mask(10));
constexpr float kNinth = Multiplier(1.0f, Mask(9));
// 255 maps to 2, so 1.0 falls between two steps: 127 gives about 0.996 and 128 about 1.004. The
// scene start body therefore has a separate bit for a rate of exactly 1.
constexpr float kTwoBytes = Multiplier(2.0f, 255.0);
// Mask(25) is 33554431, which a float cannot hold, so the divisor rounds to 2^25 and the step is
// exactly 27/32768. The divisors of the next three constants round up to a power of two in the
// same way.
constexpr float kScenePlane = Multiplier(27648.0f, Mask(25));
constexpr float kSceneHeight = Multiplier(4416.0f, Mask(26));
constexpr float kQuaternion = Multiplier(1.0f, Mask(29));
constexpr float kBlend = Multiplier(1001.0f, Mask(29));
constexpr float kProjectileScale = 2.3283332e-07f;

// CWeaponDamageEvent
namespace weapon_damage
{
// The enumerators are slot numbers, so their order matters where one row fills several slots:
// localPosX, localPosY and localPosZ must stay adjacent, as must the three impactDir names. No row
// writes f120, so its key is always 0. extraFlag has no key and serves only as a condition within
// the body. The list must stay within kMaxSlots.
enum : uint8_t
{
	damageType, weaponType, overrideDefaultDamage, hitEntityWeapon, hitWeaponAmmoAttachment, silenced, damageFlags,
	hasActionResult, actionResultName, actionResultId, f104, weaponDamage, isNetTargetPos, localPosX, localPosY,
	localPosZ, f112, damageTime, willKill, f120, hasVehicleData, f112_1, parentGlobalId, hitGlobalId, tyreIndex,
	suspensionIndex, hitComponent, f133, hasImpactDir, impactDirX, impactDirY, impactDirZ, extraFlag,
};

// Rows follow the wire order, and a flag must be read before the rows that test it. Two rows write
// localPosX: one when isNetTargetPos is set, a later one for damage types 0 and 1, which then
// replaces the first result. For types 2 and 3 the first result survives, because a failed
// condition with a zero "otherwise" stores nothing. hitGlobalId also has two rows, but their
// damage types do not overlap; for type 3 without an action result it stays 0.
constexpr Row kBody[] = {
	When(Skip(16), Build(2060), BuildBelow(2372)),
	U(damageType, 2),
	U(weaponType, 32),
	Flag(overrideDefaultDamage),
	Flag(hitEntityWeapon),
	Flag(hitWeaponAmmoAttachment),
	Flag(silenced),
	Wider(U(damageFlags, 21), 24, Build(2060)),
	Flag(hasActionResult),
	When(U(actionResultName, 32), Set(hasActionResult)),
	When(U(actionResultId, 16), Set(hasActionResult)),
	When(U(f104, 32), Set(hasActionResult)),
	When(Wider(U(weaponDamage, 14), 17, Build(2699)), Set(overrideDefaultDamage)),
	When(Flag(extraFlag), Build(2060)),
	When(Wider(Skip(4), 5, Build(2802)), Build(2060), Set(extraFlag)),
	Flag(isNetTargetPos),
	When(SF(localPosX, 15, k55, 3), Set(isNetTargetPos)),
	When(U(damageTime, 32), OneOf(damageType, {3})),
	When(Flag(willKill), OneOf(damageType, {3})),
	When(Id(hitGlobalId), OneOf(damageType, {3}), Set(hasActionResult)),
	When(Flag(f112), OneOf(damageType, {3})),
	When(Wider(U(f112_1, 11), 16, Set(f112)), OneOf(damageType, {3})),
	When(Id(parentGlobalId), OneOf(damageType, {0, 1, 2})),
	When(Id(hitGlobalId), OneOf(damageType, {0, 1, 2})),
	When(SF(localPosX, 15, k55, 3), OneOf(damageType, {0, 1})),
	When(Flag(hasVehicleData), OneOf(damageType, {1})),
	When(U(tyreIndex, 4), OneOf(damageType, {1}), Set(hasVehicleData)),
	When(U(suspensionIndex, 4), OneOf(damageType, {1}), Set(hasVehicleData)),
	When(U(hitComponent, 5), OneOf(damageType, {2, 3})),
	Flag(f133),
	Flag(hasImpactDir),
	When(SF(impactDirX, 15, kTurn, 3), Set(hasImpactDir)),
};

// The order here is the one scripts see and is independent of the slot order. hitGlobalIds takes
// its values from the record's id list, not from slot 0. Parse does not fill that list, so it goes
// out empty unless it is filled between Parse and Serialize.
constexpr Key kPayload[] = {
	{"damageType", KT::U8, damageType},
	{"weaponType", KT::Uint, weaponType},
	{"overrideDefaultDamage", KT::Bool, overrideDefaultDamage},
	{"hitEntityWeapon", KT::Bool, hitEntityWeapon},
	{"hitWeaponAmmoAttachment", KT::Bool, hitWeaponAmmoAttachment},
	{"silenced", KT::Bool, silenced},
	{"damageFlags", KT::Uint, damageFlags},
	{"hasActionResult", KT::Bool, hasActionResult},
	{"actionResultName", KT::Uint, actionResultName},
	{"actionResultId", KT::U16, actionResultId},
	{"f104", KT::Uint, f104},
	{"weaponDamage", KT::Uint, weaponDamage},
	{"isNetTargetPos", KT::Bool, isNetTargetPos},
	{"localPosX", KT::Float, localPosX},
	{"localPosY", KT::Float, localPosY},
	{"localPosZ", KT::Float, localPosZ},
	{"f112", KT::Bool, f112},
	{"damageTime", KT::Uint, damageTime},
	{"willKill", KT::Bool, willKill},
	{"f120", KT::Uint, f120},
	{"hasVehicleData", KT::Bool, hasVehicleData},
	{"f112_1", KT::U16, f112_1},
	{"parentGlobalId", KT::U16, parentGlobalId},
	{"hitGlobalId", KT::U16, hitGlobalId},
	{"tyreIndex", KT::U8, tyreIndex},
	{"suspensionIndex", KT::U8, suspensionIndex},
	{"hitComponent", KT::U8, hitComponent},
	{"f133", KT::Bool, f133},
	{"hasImpactDir", KT::Bool, hasImpactDir},
	{"impactDirX", KT::Float, impactDirX},
	{"impactDirY", KT::Float, impactDirY},
	{"impactDirZ", KT::Float, impactDirZ},
	{"hitGlobalIds", KT::IdList, 0},
};
}

namespace weapon_damage_reply
{
enum : uint8_t { health, time, f131 };
// f131 is read as a Bit, so a body that ends right after time yields false without moving the
// position. health takes 14 bits and thus tops out at 16383.
constexpr Row kBody[] = {U(health, 14), U(time, 32), Bit(f131)};
constexpr Key kPayload[] = {{"health", KT::Uint, health}, {"time", KT::Uint, time}, {"f131", KT::Bool, f131}};
}

namespace give_weapon
{
enum : uint8_t { pedId, weaponType, ammo, givenAsPickup };
// ammo is a sign bit and a 15-bit magnitude, so it runs from -32767 to 32767. The body is 62 bits
// long, or 65 when the id widens in length-hack mode.
constexpr Row kBody[] = {Id(pedId), U(weaponType, 32), S(ammo, 15), Flag(givenAsPickup)};
// unk1 and ammo come from the same slot: an ammo of -5 gives true and -5. A set sign bit with
// magnitude 0 decodes to 0, so unk1 is then false. weaponType is sent signed here, so 0x80000000
// appears as -2147483648, whereas the damage event sends it unsigned.
constexpr Key kPayload[] = {
	{"pedId", KT::Int, pedId},   {"weaponType", KT::Int, weaponType},       {"unk1", KT::Negative, ammo},
	{"ammo", KT::Int, ammo},     {"givenAsPickup", KT::Bool, givenAsPickup},
};
}

namespace remove_weapon
{
enum : uint8_t { pedId, weaponType };
constexpr Row kBody[] = {Id(pedId), U(weaponType, 32)};
// Both keys are signed; a weaponType of 2^31 or more reaches scripts as a negative number.
constexpr Key kPayload[] = {{"pedId", KT::Int, pedId}, {"weaponType", KT::Int, weaponType}};
}

namespace remove_all_weapons
{
enum : uint8_t { pedId };
constexpr Row kBody[] = {Id(pedId)};
constexpr Key kPayload[] = {{"pedId", KT::Int, pedId}};
}

namespace respawn
{
enum : uint8_t { posX, posY, posZ, f64, f70, f72, f92, f96, f97, f99, f100, f80, f84, f88 };
// The position is cut toward zero after scaling: an X magnitude of 1000 is about 105.47 and is
// stored as 105, or as -105 with the sign set. For Z the 1700 offset is taken off before the cut.
// f80, f84 and f88 follow on the wire only when f100 is set and are 0 otherwise.
constexpr Row kBody[] = {
	Then(Position(posX, 19), Post::Truncate),
	U(f64, 32),
	Id(f70),
	U(f72, 32),
	U(f92, 32),
	Flag(f96),
	Flag(f97),
	Flag(f99),
	Flag(f100),
	When(U(f80, 32), Set(f100)),
	When(U(f84, 32), Set(f100)),
	When(U(f88, 32), Set(f100)),
};
constexpr Key kPayload[] = {
	{"posX", KT::Int, posX}, {"posY", KT::Int, posY},   {"posZ", KT::Int, posZ},   {"f64", KT::Int, f64},
	{"f70", KT::Int, f70},   {"f72", KT::Int, f72},     {"f92", KT::Int, f92},     {"f96", KT::Bool, f96},
	{"f97", KT::Bool, f97},  {"f99", KT::Bool, f99},    {"f100", KT::Bool, f100},  {"f80", KT::Int, f80},
	{"f84", KT::Int, f84},   {"f88", KT::Int, f88},
};
}

namespace respawn_reply
{
enum : uint8_t { respawnFailedResult };
constexpr Row kBody[] = {Bit(respawnFailedResult)};
constexpr Key kPayload[] = {{"respawnFailedResult", KT::Bool, respawnFailedResult}};
}

namespace clear_ped_tasks
{
enum : uint8_t { pedId, immediately };
constexpr Row kBody[] = {Id(pedId), Flag(immediately)};
constexpr Key kPayload[] = {{"pedId", KT::Int, pedId}, {"immediately", KT::Bool, immediately}};
}

namespace vehicle_component
{
enum : uint8_t { vehicleGlobalId, pedGlobalId, componentIndex, request, componentIsSeat, pedInSeat };
// pedInSeat is on the wire only when both request and componentIsSeat are set, which uses up the
// two terms a condition can hold. In the other cases its key is 0, so scripts have to look at the
// two flags to tell an absent ped from an id of 0.
constexpr Row kBody[] = {
	Id(vehicleGlobalId), Id(pedGlobalId), U(componentIndex, 5), Flag(request), Flag(componentIsSeat),
	When(Id(pedInSeat), Set(componentIsSeat), Set(request)),
};
constexpr Key kPayload[] = {
	{"vehicleGlobalId", KT::Int, vehicleGlobalId}, {"pedGlobalId", KT::Int, pedGlobalId},
	{"componentIndex", KT::Int, componentIndex},   {"request", KT::Bool, request},
	{"componentIsSeat", KT::Bool, componentIsSeat}, {"pedInSeat", KT::Int, pedInSeat},
};
}

namespace vehicle_component_reply
{
enum : uint8_t { isGranted, componentIsSeat, pedGlobalId };
// A refusal is a single bit. The later rows chain on the earlier ones: componentIsSeat is read
// only after a grant, and pedGlobalId only after a grant for a seat, so each key is false or 0
// when its row was not reached.
constexpr Row kBody[] = {
	Bit(isGranted),
	When(Bit(componentIsSeat), Set(isGranted)),
	When(Id(pedGlobalId), Set(isGranted), Set(componentIsSeat)),
};
constexpr Key kPayload[] = {
	{"isGranted", KT::Bool, isGranted},
	{"componentIsSeat", KT::Bool, componentIsSeat},
	{"pedGlobalId", KT::U16, pedGlobalId},
};
}

namespace fire
{
// v4 and v12 have keys but no rows, so scripts always get false for them. hasV5 and hasWeapon are
// the reverse: they steer the body and have no key.
enum : uint8_t {
	v1, isEntity, entityGlobalId, v4, v5X, v5Y, v5Z, posX, posY, posZ, v7, v8, maxChildren, v10, v11, v12,
	weaponHash, fireId, hasV5, hasWeapon,
};
// Each optional value comes directly after its flag. Without hasV5 all three v5 slots stay 0,
// including v5Z, whereas a raw 0 for Z that was actually read gives -1700. v10 covers 0 to 90 and
// v11 covers 0 to 25, both in 65535 steps.
constexpr Row kEntryBody[] = {
	U(v1, 4),
	Flag(isEntity),
	When(Id(entityGlobalId), Set(isEntity)),
	Flag(hasV5),
	When(Position(v5X, 19), Set(hasV5)),
	Position(posX, 19),
	Id(v7),
	Flag(v8),
	U(maxChildren, 5),
	F(v10, 16, k90),
	F(v11, 16, k25),
	Flag(hasWeapon),
	When(U(weaponHash, 32), Set(hasWeapon)),
	U(fireId, 16),
};
// v2, v3 and v13 are second names for isEntity, entityGlobalId and weaponHash. Each pair reads one
// slot with one type, so a change to one key of a pair has to be made to the other or scripts will
// see them differ.
constexpr Key kEntryPayload[] = {
	{"v1", KT::Int, v1},
	{"isEntity", KT::Bool, isEntity},
	{"v2", KT::Bool, isEntity},
	{"entityGlobalId", KT::U16, entityGlobalId},
	{"v3", KT::U16, entityGlobalId},
	{"v4", KT::Bool, v4},
	{"v5X", KT::Float, v5X},
	{"v5Y", KT::Float, v5Y},
	{"v5Z", KT::Float, v5Z},
	{"posX", KT::Float, posX},
	{"posY", KT::Float, posY},
	{"posZ", KT::Float, posZ},
	{"v7", KT::U16, v7},
	{"v8", KT::Bool, v8},
	{"maxChildren", KT::U8, maxChildren},
	{"v10", KT::Float, v10},
	{"v11", KT::Float, v11},
	{"v12", KT::Bool, v12},
	{"weaponHash", KT::Int, weaponHash},
	{"v13", KT::Int, weaponHash},
	{"fireId", KT::U16, fireId},
};
constexpr Format kEntry{"fire entry", kEntryBody, kEntryPayload};
constexpr EntryList kLists[] = {{&kEntry}};
// The whole body is one counted list, stored as list 0 because the wrapped payload shape takes its
// entries from there. Nothing follows the list, so entries left unread beyond its cap disturb no
// later row.
constexpr Row kBody[] = {Counted(0, 3, 5)};
}

namespace explosion
{
enum : uint8_t {
	f186, f208, ownerNetId, f214, explosionType, damageScale, posX, posY, posZ, f242, f104, cameraShake, isAudible,
	f189, isInvisible, f126, f241, f243, f210, unkX, unkY, unkZ, f190, f191, f164, posX224, posY224, posZ224, f240,
	f218, f216,
};
// Several flags are read long before the values they gate: f242 decides on the second position,
// and f191 together with f240 decides on f216. The skipped bits exist only from the named builds
// on; leaving out either skip would shift everything after it. explosionType is signed with a
// 7-bit magnitude, so it runs from -127 to 127. The two positions use different widths, 22 and 31
// bits, and so different step sizes.
constexpr Row kBody[] = {
	U(f186, 16),
	Id(f208),
	Id(ownerNetId),
	Id(f214),
	S(explosionType, 7),
	F(damageScale, 8, kByte),
	Position(posX, 22),
	Flag(f242),
	U(f104, 16),
	F(cameraShake, 8, kSeventh),
	Flag(isAudible),
	Flag(f189),
	Flag(isInvisible),
	Flag(f126),
	When(Skip(1), Build(2944)),
	Flag(f241),
	Flag(f243),
	Id(f210),
	SF(unkX, 15, k1_1, 3),
	Flag(f190),
	Flag(f191),
	U(f164, 32),
	When(Position(posX224, 31), Set(f242)),
	When(Skip(32), Build(2060)),
	Flag(f240),
	When(U(f218, 16), Set(f240)),
	When(U(f216, 8), Set(f240), Set(f191)),
};
// f216 is an 8-bit number on the wire but goes out as a bool, so any non-zero value is true and
// the number itself is lost. It is also false when f240 or f191 was clear.
constexpr Key kPayload[] = {
	{"f186", KT::U16, f186},
	{"f208", KT::U16, f208},
	{"ownerNetId", KT::Int, ownerNetId},
	{"f214", KT::U16, f214},
	{"explosionType", KT::Int, explosionType},
	{"damageScale", KT::Float, damageScale},
	{"posX", KT::Float, posX},
	{"posY", KT::Float, posY},
	{"posZ", KT::Float, posZ},
	{"f242", KT::Bool, f242},
	{"f104", KT::U16, f104},
	{"cameraShake", KT::Float, cameraShake},
	{"isAudible", KT::Bool, isAudible},
	{"f189", KT::Bool, f189},
	{"isInvisible", KT::Bool, isInvisible},
	{"f126", KT::Bool, f126},
	{"f241", KT::Bool, f241},
	{"f243", KT::Bool, f243},
	{"f210", KT::U16, f210},
	{"unkX", KT::Float, unkX},
	{"unkY", KT::Float, unkY},
	{"unkZ", KT::Float, unkZ},
	{"f190", KT::Bool, f190},
	{"f191", KT::Bool, f191},
	{"f164", KT::Uint, f164},
	{"posX224", KT::Float, posX224},
	{"posY224", KT::Float, posY224},
	{"posZ224", KT::Float, posZ224},
	{"f240", KT::Bool, f240},
	{"f218", KT::U16, f218},
	{"f216", KT::Bool, f216},
};
}

namespace projectile
{
enum : uint8_t {
	ownerId, projectileHash, weaponHash, initialPositionX, initialPositionY, initialPositionZ, targetEntity,
	firePositionX, firePositionY, firePositionZ, effectGroup, unk3, commandFireSingleBullet, unk4, unk5, unk6, unk7,
	unkX8, unkY8, unkZ8, unk9, unk10, unk11, throwTaskSequence, unk12, unk13, unk14, unk15, unk16,
};
// The gated values do not come in the order of their flags: unk7 belongs to unk6, the unkX8 triple
// to unk4, unk11 to unk10 and throwTaskSequence to unk9. unk11 is -1 when absent; when present,
// the largest 17-bit magnitude scales to about 0.03, so truncation gives 0. A set unk15 is
// followed by 27 bits that are consumed but not stored. unk16 reads 16 bits and keeps the low 8:
// 0x1234 becomes 0x34, which is 52.
constexpr Row kBody[] = {
	Id(ownerId),
	U(projectileHash, 32),
	U(weaponHash, 32),
	SF(initialPositionX, 31, k16000, 3),
	Id(targetEntity),
	SF(firePositionX, 15, k1_1, 3),
	U(effectGroup, 5),
	U(unk3, 8),
	Flag(commandFireSingleBullet),
	Flag(unk4),
	Flag(unk5),
	Flag(unk6),
	When(U(unk7, 7), Set(unk6)),
	When(SF(unkX8, 15, k400, 3), Set(unk4)),
	Flag(unk9),
	Flag(unk10),
	When(Then(SF(unk11, 17, kProjectileScale), Post::Truncate), Set(unk10), {}, -1.0f),
	When(U(throwTaskSequence, 32), Set(unk9)),
	Flag(unk12),
	Id(unk13),
	Id(unk14),
	Flag(unk15),
	When(Skip(9, 3), Set(unk15)),
	Then(U(unk16, 16), Post::LowByte),
};
// Both hashes are signed here, so values from 2^31 up appear negative. For unk11, -1 marks an
// absent value, while other gated keys such as unk7 and throwTaskSequence show 0 when absent.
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
	{"unk3", KT::Int, unk3},
	{"commandFireSingleBullet", KT::Bool, commandFireSingleBullet},
	{"unk4", KT::Bool, unk4},
	{"unk5", KT::Bool, unk5},
	{"unk6", KT::Bool, unk6},
	{"unk7", KT::Int, unk7},
	{"unkX8", KT::Float, unkX8},
	{"unkY8", KT::Float, unkY8},
	{"unkZ8", KT::Float, unkZ8},
	{"unk9", KT::Bool, unk9},
	{"unk10", KT::Bool, unk10},
	{"unk11", KT::Int, unk11},
	{"throwTaskSequence", KT::Int, throwTaskSequence},
	{"unk12", KT::Bool, unk12},
	{"unk13", KT::Int, unk13},
	{"unk14", KT::Int, unk14},
	{"unk15", KT::Bool, unk15},
	{"unk16", KT::Int, unk16},
};
}

namespace ptfx
{
// placeX to placeZ are working slots without keys. They hold the position until isOnEntity, which
// comes later on the wire, tells where it belongs.
enum : uint8_t {
	effectHash, assetHash, posX, posY, posZ, offsetX, offsetY, offsetZ, rotX, rotY, rotZ, scale, axisBitset,
	isOnEntity, entityNetId, f109, f92, f110, f105, f106, f107, f111, f100, placeX, placeY, placeZ,
};
// The two Copy rows must stay after both placeX and isOnEntity. They fill offsetX to offsetZ for
// an effect on an entity and posX to posZ otherwise, leaving the other triple at 0. The rotation
// uses the position encoding, taken as radians: an X magnitude of 15 is about 1.582 and becomes
// about 90.6 degrees. f92 and f100 are -1 when their flag is clear, while f105 to f107 are 0.
constexpr Row kBody[] = {
	U(effectHash, 32),
	U(assetHash, 32),
	Then(Position(placeX, 19), Post::Truncate),
	Then(Position(rotX, 19), Post::Degrees),
	F(scale, 10, k10),
	U(axisBitset, 3),
	Flag(isOnEntity),
	When(Id(entityNetId), Set(isOnEntity)),
	Flag(f109),
	When(U(f92, 32), Set(f109), {}, -1.0f),
	Flag(f110),
	When(U(f105, 8), Set(f110)),
	When(U(f106, 8), Set(f110)),
	When(U(f107, 8), Set(f110)),
	Flag(f111),
	When(F(f100, 8, kByte), Set(f111), {}, -1.0f),
	When(Copy(offsetX, placeX, 3), Set(isOnEntity)),
	When(Copy(posX, placeX, 3), Clear(isOnEntity)),
};
// An f92 of -1 does not prove that the value was absent, since a transmitted 0xFFFFFFFF also
// becomes -1 as a signed key; f109 tells the two apart.
constexpr Key kPayload[] = {
	{"effectHash", KT::Uint, effectHash},
	{"assetHash", KT::Uint, assetHash},
	{"posX", KT::Float, posX},
	{"posY", KT::Float, posY},
	{"posZ", KT::Float, posZ},
	{"offsetX", KT::Float, offsetX},
	{"offsetY", KT::Float, offsetY},
	{"offsetZ", KT::Float, offsetZ},
	{"rotX", KT::Float, rotX},
	{"rotY", KT::Float, rotY},
	{"rotZ", KT::Float, rotZ},
	{"scale", KT::Float, scale},
	{"axisBitset", KT::U8, axisBitset},
	{"isOnEntity", KT::Bool, isOnEntity},
	{"entityNetId", KT::U16, entityNetId},
	{"f109", KT::Bool, f109},
	{"f92", KT::Int, f92},
	{"f110", KT::Bool, f110},
	{"f105", KT::Int, f105},
	{"f106", KT::Int, f106},
	{"f107", KT::Int, f107},
	{"f111", KT::Bool, f111},
	{"f100", KT::Float, f100},
};
}

// The scene id: a low byte, then 5 high bits; two reads, so it keeps 13
// bits in length-hack mode.
constexpr Row SceneIdLow(uint8_t slot)
{
	return U(slot, 8);
}
constexpr Row SceneIdHigh(uint8_t slot)
{
	Row row = U(slot, 5);
	// The shift makes Parse add value x 256 to the slot instead of replacing it: a low byte of
	// 0x34 and high bits of 0x12 give 52 + 4608 = 4660, or 0x1234. The low row must therefore run
	// first, because its plain store would wipe out the high bits.
	row.shift = 8;
	return row;
}

namespace scene_id
{
enum : uint8_t { sceneId };
constexpr Row kBody[] = {SceneIdLow(sceneId), SceneIdHigh(sceneId)};
constexpr Key kPayload[] = {{"sceneId", KT::U16, sceneId}};
}

namespace scene_update
{
enum : uint8_t { sceneId, rate };
// rate spans 0 to 2 in 255 steps. Unlike the scene start body, this one has no bit for a rate of
// exactly 1.
constexpr Row kBody[] = {SceneIdLow(sceneId), SceneIdHigh(sceneId), F(rate, 8, kTwoBytes)};
constexpr Key kPayload[] = {{"sceneId", KT::U16, sceneId}, {"rate", KT::Float, rate}};
}

namespace scene_start
{
// The last three names have no keys: phaseIsWhole and rateIsOne choose between two ways to fill a
// slot, and hasCameraAnim gates the camera hash. scenePosX to scenePosZ and sceneRotX to sceneRotW
// must stay adjacent, because single rows write runs of them.
enum : uint8_t {
	sceneId, startTime, isActive, scenePosX, scenePosY, scenePosZ, sceneRotX, sceneRotY, sceneRotZ, sceneRotW,
	hasAttachEntity, attachEntityId, attachEntityBone, phaseToStopScene, rate, holdLastFrame, isLooped, phase,
	cameraAnimHash, animDictHash, phaseIsWhole, rateIsOne, hasCameraAnim,
};
// These are list numbers, not slots, though they overlap the slot values above. Their order must
// match kLists, and there can be at most kMaxLists of them.
enum : uint8_t { pedEntities, nonPedEntities, mapEntities };

namespace ped
{
enum : uint8_t { objectId, animPartialHash, blendIn, blendOut, moverBlendIn, flags, ragdollBlockingFlags, ikFlags };
// One row reads three blend values into blendIn, blendOut and moverBlendIn, so these slots must
// stay in that order. Each is a sign bit and a 29-bit magnitude that reaches 1001.
constexpr Row kBody[] = {
	Id(objectId), U(animPartialHash, 32), SF(blendIn, 29, kBlend, 3), U(flags, 32), U(ragdollBlockingFlags, 32),
	U(ikFlags, 15),
};
constexpr Key kPayload[] = {
	{"objectId", KT::U16, objectId}, {"animPartialHash", KT::Uint, animPartialHash},
	{"blendIn", KT::Float, blendIn}, {"blendOut", KT::Float, blendOut},
	{"moverBlendIn", KT::Float, moverBlendIn}, {"flags", KT::Int, flags},
	{"ragdollBlockingFlags", KT::Int, ragdollBlockingFlags}, {"ikFlags", KT::Int, ikFlags},
};
constexpr Format kFormat{"ped entry", kBody, kPayload};
}

namespace non_ped
{
enum : uint8_t { objectId, animHash, blendIn, blendOut, flags };
// Only two blend values are present here, so the count of 2 ends at blendOut; a count of 3 would
// overwrite flags and put the rows after it out of step with the wire.
constexpr Row kBody[] = {Id(objectId), U(animHash, 32), SF(blendIn, 29, kBlend, 2), U(flags, 32)};
constexpr Key kPayload[] = {
	{"objectId", KT::U16, objectId}, {"animHash", KT::Uint, animHash}, {"blendIn", KT::Float, blendIn},
	{"blendOut", KT::Float, blendOut}, {"flags", KT::Int, flags},
};
constexpr Format kFormat{"non-ped entry", kBody, kPayload};
}

namespace map
{
enum : uint8_t { nameHash, posX, posY, posZ, blendIn, blendOut, flags, animHash };
// animHash comes last on the wire, after the blend values and flags, unlike in the other two entry
// kinds, where the animation hash is the second field.
constexpr Row kBody[] = {
	U(nameHash, 32), Position(posX, 19), SF(blendIn, 29, kBlend, 2), U(flags, 32), U(animHash, 32),
};
constexpr Key kPayload[] = {
	{"nameHash", KT::Uint, nameHash}, {"posX", KT::Float, posX},         {"posY", KT::Float, posY},
	{"posZ", KT::Float, posZ},         {"blendIn", KT::Float, blendIn},   {"blendOut", KT::Float, blendOut},
	{"flags", KT::Int, flags},         {"animHash", KT::Uint, animHash},
};
constexpr Format kFormat{"map entry", kBody, kPayload};
}

// The index is the list number: the body's entry rows and the payload's list keys both look up
// their entry format here, so a swap would decode one kind of entry with another's rows.
constexpr EntryList kLists[] = {{&ped::kFormat}, {&non_ped::kFormat}, {&map::kFormat}};

// phaseToStopScene and rate each have two rows with opposite conditions, so exactly one stores a
// value: the constant 1, which reads nothing more, or a scaled number. The scene position is split
// into two rows because only Z is unsigned and offset by 1700. Every entry position is preceded by
// its own gate bit. Non-ped entities have 3 positions, 4 from build 2060 and 5 from build 2189;
// the added rows append to the same list and must directly follow the first three. The map entity
// also starts at build 2060.
constexpr Row kBody[] = {
	SceneIdLow(sceneId),
	SceneIdHigh(sceneId),
	U(startTime, 32),
	Bit(isActive),
	SF(scenePosX, 25, kScenePlane, 2),
	F(scenePosZ, 26, kSceneHeight, 1700.0f),
	SF(sceneRotX, 29, kQuaternion, 4),
	Bit(hasAttachEntity),
	When(Id(attachEntityId), Set(hasAttachEntity)),
	When(U(attachEntityBone, 8), Set(hasAttachEntity)),
	Bit(phaseIsWhole),
	When(Constant(phaseToStopScene, 1.0f), Set(phaseIsWhole)),
	When(F(phaseToStopScene, 9, kNinth), Clear(phaseIsWhole)),
	Bit(rateIsOne),
	When(Constant(rate, 1.0f), Set(rateIsOne)),
	When(F(rate, 8, kTwoBytes), Clear(rateIsOne)),
	Bit(holdLastFrame),
	Bit(isLooped),
	F(phase, 9, kNinth),
	Bit(hasCameraAnim),
	When(U(cameraAnimHash, 32), Set(hasCameraAnim)),
	U(animDictHash, 32),
	Slots(pedEntities, 10),
	Slots(nonPedEntities, 3),
	When(Slots(nonPedEntities, 1), Build(2060)),
	When(Slots(nonPedEntities, 1), Build(2189)),
	When(Slots(mapEntities, 1), Build(2060)),
};
// An absent camera animation shows only as a cameraAnimHash of 0, since its flag is not sent. The
// lists contain just the entries that were present, so their lengths vary and an index does not
// tell which wire position an entry had.
constexpr Key kPayload[] = {
	{"sceneId", KT::U16, sceneId},
	{"startTime", KT::Uint, startTime},
	{"isActive", KT::Bool, isActive},
	{"scenePosX", KT::Float, scenePosX},
	{"scenePosY", KT::Float, scenePosY},
	{"scenePosZ", KT::Float, scenePosZ},
	{"sceneRotX", KT::Float, sceneRotX},
	{"sceneRotY", KT::Float, sceneRotY},
	{"sceneRotZ", KT::Float, sceneRotZ},
	{"sceneRotW", KT::Float, sceneRotW},
	{"hasAttachEntity", KT::Bool, hasAttachEntity},
	{"attachEntityId", KT::U16, attachEntityId},
	{"attachEntityBone", KT::U8, attachEntityBone},
	{"phaseToStopScene", KT::Float, phaseToStopScene},
	{"rate", KT::Float, rate},
	{"holdLastFrame", KT::Bool, holdLastFrame},
	{"isLooped", KT::Bool, isLooped},
	{"phase", KT::Float, phase},
	{"cameraAnimHash", KT::Uint, cameraAnimHash},
	{"animDictHash", KT::Uint, animDictHash},
	{"pedEntities", KT::List, pedEntities},
	{"nonPedEntities", KT::List, nonPedEntities},
	{"mapEntities", KT::List, mapEntities},
};
}
}

// The last member names hitGlobalId as the slot that tells whether the body itself names a hit
// entity. It is the only format here that sets it; the others keep kNoSlot.
const Format kWeaponDamageEvent{
    "CWeaponDamageEvent", weapon_damage::kBody, weapon_damage::kPayload, {}, Shape::Map, weapon_damage::hitGlobalId};
// These formats hold spans over the static tables above and copy nothing. A body and a payload
// must come from the same namespace, because slot numbers mean something only within one record
// and a mix would still compile.
const Format kWeaponDamageReply{"CWeaponDamageEventReply", weapon_damage_reply::kBody, weapon_damage_reply::kPayload};
const Format kGiveWeaponEvent{"CGiveWeaponEvent", give_weapon::kBody, give_weapon::kPayload};
const Format kRemoveWeaponEvent{"CRemoveWeaponEvent", remove_weapon::kBody, remove_weapon::kPayload};
const Format kRemoveAllWeaponsEvent{"CRemoveAllWeaponsEvent", remove_all_weapons::kBody, remove_all_weapons::kPayload};
const Format kRespawnPlayerPedEvent{"CRespawnPlayerPedEvent", respawn::kBody, respawn::kPayload};
const Format kRespawnPlayerPedReply{"CRespawnPlayerPedReply", respawn_reply::kBody, respawn_reply::kPayload};
const Format kClearPedTasksEvent{"CClearPedTasksEvent", clear_ped_tasks::kBody, clear_ped_tasks::kPayload};
const Format kVehicleComponentControlEvent{"CVehicleComponentControlEvent", vehicle_component::kBody,
                                           vehicle_component::kPayload};
const Format kVehicleComponentControlReply{"CVehicleComponentControlReply", vehicle_component_reply::kBody,
                                           vehicle_component_reply::kPayload};
// The payload table is empty because a wrapped list is written from list 0 alone, without any keys
// at the top level.
const Format kFireEvent{"CFireEvent", fire::kBody, {}, fire::kLists, Shape::WrappedList};
const Format kExplosionEvent{"CExplosionEvent", explosion::kBody, explosion::kPayload};
const Format kStartProjectileEvent{"CStartProjectileEvent", projectile::kBody, projectile::kPayload};
const Format kNetworkPtFXEvent{"CNetworkPtFXEvent", ptfx::kBody, ptfx::kPayload};
const Format kSyncedSceneIdEvent{"CRequestNetworkSyncedSceneEvent", scene_id::kBody, scene_id::kPayload};
// The lists must be passed along with the body: its entry rows look up their formats by list
// number, and the default is an empty span.
const Format kStartNetworkSyncedSceneEvent{"CStartNetworkSyncedSceneEvent", scene_start::kBody, scene_start::kPayload,
                                           scene_start::kLists};
const Format kUpdateNetworkSyncedSceneEvent{"CUpdateNetworkSyncedSceneEvent", scene_update::kBody,
                                            scene_update::kPayload};
}
