// Every inspected record: a body spelled out bit by bit as the wire layout
// gives it (at this process's game build and length-hack setting), and the
// payload bytes scripts must get, written key by key with explicit types.
// Scaled values are computed here from the multipliers as the clients
// state them, not from the parser's table.

#include "stateengine/src/events/NetEventFormat.h"
#include "stateengine/src/events/NetEventRecords.h"
#include "stateengine/src/events/NetGameEventKinds.h"
#include "stateengine/src/events/NetGameEvents.h"

#include "NetEventGolden.h"
#include "TestBits.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

namespace
{
using namespace ky::netevent;
using sync_test::Bits;
using sync_test::Build;
using namespace netevent_test;

// The clients' constants, as written in their tables.
constexpr float k55 = 0.001678518f;
// One full turn spread over a 15-bit magnitude: 6.2831855 / 32767. It scales the 16-bit impact
// directions below, where one bit is the sign and 15 are left for the size.
constexpr float kTurn = 0.00019175345f;
// The number in the name counts wire bits, not magnitude bits: a 19-bit signed coordinate has 18
// bits of magnitude, so this is 27648 / 262143. The heights carry no sign bit, so k19Height
// divides 4416 by the full 19-bit 524287, and each height then has 1700 subtracted.
constexpr float k19Plane = 0.10546915f;
constexpr float k19Height = 0.008422867f;
constexpr float k22Plane = 0.0131836f;
constexpr float k22Height = 0.0010528567f;
constexpr float k1_1 = 3.3570363e-05f;
constexpr float k16000 = 7.4505806e-06f;
constexpr float k90 = 0.001373312f;
constexpr float k25 = 0.00038147555f;
constexpr float k10 = 0.009775171f;
constexpr float kByte = 0.003921569f;
constexpr float kTwoBytes = 0.007843138f;
constexpr float kSeventh = 0.007874016f;
constexpr float kNinth = 0.0019569471f;
constexpr float kBlend = 1.8645078e-06f;
// The largest 29-bit magnitude, 536870911, times this factor gives 1, the top of a quaternion
// component's range.
constexpr float kQuaternion = 1.8626451e-09f;
constexpr float kScenePlane = 0.0008239746f;
constexpr float kSceneHeight = 6.580353e-05f;

// The comparisons are exact, not approximate, because the payload tests compare bytes: a factor
// that differs in its last bit would change the packed floats.
TEST(NetEventMultipliers, MatchTheClientsConstants)
{
	EXPECT_EQ(Multiplier(27648.0f, Mask(18)), k19Plane);
	EXPECT_EQ(Multiplier(27648.0f, Mask(25)), kScenePlane);
	EXPECT_EQ(Multiplier(27648.0f, Mask(30)), 2.5749207e-05f);
	EXPECT_EQ(Multiplier(4416.0f, Mask(31)), 2.0563602e-06f);
	EXPECT_EQ(Multiplier(16000.0f, Mask(31)), k16000);
	EXPECT_EQ(Multiplier(6.2831855f, Mask(15)), kTurn);
	EXPECT_EQ(Multiplier(1001.0f, Mask(29)), kBlend);
	EXPECT_EQ(Multiplier(1.0f, Mask(29)), kQuaternion);
	EXPECT_EQ(Multiplier(4416.0f, Mask(26)), kSceneHeight);
	EXPECT_EQ(Multiplier(2.0f, 255.0), kTwoBytes);
}

// A float without a fraction is packed as the shortest msgpack integer, so one key can reach
// scripts as an integer or as a float depending on its value. 300 becomes cd 01 2c, a 16-bit
// unsigned integer, while 0.5 keeps the ca float form.
TEST(NetEventFloats, WholeValuesGoAsIntegers)
{
	auto packed = [](float value) {
		msgpack::sbuffer buffer;
		msgpack::packer packer(buffer);
		PackFloat(packer, value);
		return std::string(buffer.data(), buffer.size());
	};
	// The explicit length is needed because the expected byte is itself a zero, which would
	// otherwise end the C string and leave an empty one.
	EXPECT_EQ(packed(0.0f), std::string("\x00", 1));
	EXPECT_EQ(packed(-0.0f), std::string("\x00", 1));
	EXPECT_EQ(packed(3.0f), "\x03");
	EXPECT_EQ(packed(-2.0f), "\xfe");
	EXPECT_EQ(packed(300.0f), "\xcd\x01\x2c");
	EXPECT_EQ(packed(0.5f), std::string("\xca\x3f\x00\x00\x00", 5));
	// Only the float marker is compared, since the remaining four bytes depend on which NaN bit
	// pattern the library returns.
	EXPECT_EQ(packed(std::nanf("")).substr(0, 1), "\xca");
}

TEST(NetEventRecords, GiveWeaponSignAndHash)
{
	Bits bits;
	// The bit before the 15-bit magnitude is the sign, so magnitude 5 gives ammo -5. The hash has
	// its top bit set and is expected as a negative 32-bit integer.
	bits.u(13, 5).u(32, 0xF4A0EF99).b(1).u(15, 5).b(1);
	ExpectPayload(kGiveWeaponEvent, bits,
	              Expected().map(5).i("pedId", 5).i("weaponType", int32_t(0xF4A0EF99)).b("unk1", true).i("ammo", -5)
	                  .b("givenAsPickup", true));

	Bits zero;
	// The sign bit is set here too, but with magnitude 0. Ammo must be plain 0 and unk1 false, so
	// unk1 follows the resulting negative value and not the raw bit.
	zero.u(13, 5).u(32, 7).b(1).u(15, 0).b(0);
	ExpectPayload(kGiveWeaponEvent, zero,
	              Expected().map(5).i("pedId", 5).i("weaponType", 7).b("unk1", false).i("ammo", 0)
	                  .b("givenAsPickup", false));
}

TEST(NetEventRecords, WeaponsAndPeds)
{
	ExpectPayload(kRemoveWeaponEvent, Bits().u(13, 9).u(32, 0x80000001),
	              Expected().map(2).i("pedId", 9).i("weaponType", int32_t(0x80000001)));
	ExpectPayload(kRemoveAllWeaponsEvent, Bits().u(13, 8191), Expected().map(1).i("pedId", 8191));
	ExpectPayload(kClearPedTasksEvent, Bits().u(13, 33).b(1),
	              Expected().map(2).i("pedId", 33).b("immediately", true));
	ExpectPayload(kWeaponDamageReply, Bits().u(14, 300).u(32, 1234567).b(1),
	              Expected().map(3).i("health", 300).i("time", 1234567).b("f131", true));
	// An empty body is still a full record: the flag read past the end counts as clear, and the
	// key is present.
	ExpectPayload(kRespawnPlayerPedReply, Bits(), Expected().map(1).b("respawnFailedResult", false));
}

TEST(NetEventRecords, RespawnPositionTruncates)
{
	Bits bits;
	// x is -15 * 0.10546915, about -1.58, and must come out as -1; rounding down would give -2. y
	// is about 10.55 and becomes 10. A raw height of 0 gives -1700.
	bits.b(1).u(18, 15).b(0).u(18, 100).u(19, 0);
	bits.u(32, 0xFFFFFFFF).u(13, 77).u(32, 3).u(32, 4).b(1).b(0).b(1).b(1).u(32, 10).u(32, 11).u(32, 12);
	const float y = 100.0f * k19Plane;
	ExpectPayload(kRespawnPlayerPedEvent, bits,
	              Expected().map(14).i("posX", -1).i("posY", int64_t(std::trunc(y))).i("posZ", -1700).i("f64", -1)
	                  .i("f70", 77).i("f72", 3).i("f92", 4).b("f96", true).b("f97", false).b("f99", true)
	                  .b("f100", true).i("f80", 10).i("f84", 11).i("f88", 12));
}

TEST(NetEventRecords, VehicleComponentControl)
{
	ExpectPayload(kVehicleComponentControlEvent, Bits().u(13, 100).u(13, 200).u(5, 3).b(1).b(1).u(13, 300),
	              Expected().map(6).i("vehicleGlobalId", 100).i("pedGlobalId", 200).i("componentIndex", 3)
	                  .b("request", true).b("componentIsSeat", true).i("pedInSeat", 300));
	// The same bits as above with only the request flag cleared. The 300 is still in the data, but
	// pedInSeat must be 0.
	ExpectPayload(kVehicleComponentControlEvent, Bits().u(13, 100).u(13, 200).u(5, 3).b(0).b(1).u(13, 300),
	              Expected().map(6).i("vehicleGlobalId", 100).i("pedGlobalId", 200).i("componentIndex", 3)
	                  .b("request", false).b("componentIsSeat", true).i("pedInSeat", 0));
	ExpectPayload(kVehicleComponentControlReply, Bits(),
	              Expected().map(3).b("isGranted", false).b("componentIsSeat", false).i("pedGlobalId", 0));
	ExpectPayload(kVehicleComponentControlReply, Bits().b(1).b(1).u(13, 55),
	              Expected().map(3).b("isGranted", true).b("componentIsSeat", true).i("pedGlobalId", 55));
}

// A weapon hit of damage type 0 with both local positions; the map shows
// the second, and the build's extra fields are there.
TEST(NetEventRecords, WeaponDamageAtThisBuild)
{
	const int build = Build();
	Bits bits;
	// Builds from 2060 up to but not including 2372 put 16 more bits ahead of the damage type. No
	// expected key reports them, yet leaving them out would shift every later field.
	if (build >= 2060 && build < 2372)
	{
		bits.u(16, 0xFFFF);
	}
	bits.u(2, 0).u(32, 0xA3CE52FD).b(1).b(0).b(0).b(1);
	bits.u(build >= 2060 ? 24 : 21, 5);
	bits.b(0);
	bits.u(build >= 2699 ? 17 : 14, 100);
	if (build >= 2060)
	{
		// From build 2060 a flag and a small value follow the damage amount, the value one bit
		// wider from 2802. Neither has a key in the map, so they matter only for keeping the later
		// fields aligned.
		bits.b(1).u(build >= 2802 ? 5 : 4, 0x1F);
	}
	bits.b(1).s(16, 1000).s(16, -1000).s(16, 0);
	bits.u(13, 12).u(13, 7);
	bits.s(16, 2000).s(16, 0).s(16, -1);
	bits.b(1).b(1).s(16, 100).s(16, 0).s(16, 0);

	Expected expected;
	// The weapon hash is expected unsigned here, unlike in the give and remove weapon events,
	// where the same kind of value is cast to a signed 32-bit integer.
	expected.map(33).i("damageType", 0).i("weaponType", 0xA3CE52FD).b("overrideDefaultDamage", true)
	    .b("hitEntityWeapon", false).b("hitWeaponAmmoAttachment", false).b("silenced", true).i("damageFlags", 5)
	    .b("hasActionResult", false).i("actionResultName", 0).i("actionResultId", 0).i("f104", 0)
	    .i("weaponDamage", 100).b("isNetTargetPos", true).f("localPosX", 2000.0f * k55).i("localPosY", 0)
	    .f("localPosZ", -1.0f * k55).b("f112", false).i("damageTime", 0).b("willKill", false).i("f120", 0)
	    .b("hasVehicleData", false).i("f112_1", 0).i("parentGlobalId", 12).i("hitGlobalId", 7).i("tyreIndex", 0)
	    .i("suspensionIndex", 0).i("hitComponent", 0).b("f133", true).b("hasImpactDir", true)
	    .f("impactDirX", 100.0f * kTurn).i("impactDirY", 0).i("impactDirZ", 0).key("hitGlobalIds").u16s({7});
	Record record = ParseBits(kWeaponDamageEvent, bits);
	// No bits on the wire hold a list of hits, so this step runs between parsing and packing. With
	// null and empty arguments the expected list is just the record's own hitGlobalId, 7.
	ky::CompleteHitList(nullptr, nullptr, {}, kWeaponDamageEvent, record);
	const std::string got = Payload(kWeaponDamageEvent, record);
	EXPECT_EQ(got, expected.bytes()) << Readable(got) << "\n" << Readable(expected.bytes());
}

// Damage type 3 without an action result has no hit entity on the wire.
TEST(NetEventRecords, WeaponDamageTypeThree)
{
	const int build = Build();
	Bits bits;
	if (build >= 2060 && build < 2372)
	{
		bits.u(16, 0);
	}
	bits.u(2, 3).u(32, 1).b(0).b(0).b(0).b(0).u(build >= 2060 ? 24 : 21, 0).b(0);
	if (build >= 2060)
	{
		bits.b(0);
	}
	bits.b(0);
	// The time follows the flags directly, with no damage amount in between as in the type 0 body.
	// 99 must land in damageTime, 0xBEEF in f112_1 and 9 in hitComponent.
	bits.u(32, 99).b(1).b(1).u(16, 0xBEEF).u(5, 9);
	bits.b(0).b(0);
	const std::string payload = Payload(kWeaponDamageEvent, ParseBits(kWeaponDamageEvent, bits));
	// The handle owns the memory the unpacked objects point into, so it has to outlive the map. A
	// key missing from the payload would be inserted as nil by the lookup, and its conversion
	// would then throw and fail the test.
	auto handle = msgpack::unpack(payload.data(), payload.size());
	auto map = handle.get().as<std::map<std::string, msgpack::object>>();
	EXPECT_EQ(map["damageTime"].as<uint32_t>(), 99u);
	EXPECT_TRUE(map["willKill"].as<bool>());
	EXPECT_EQ(map["f112_1"].as<uint32_t>(), 0xBEEFu);
	EXPECT_EQ(map["hitComponent"].as<uint32_t>(), 9u);
	EXPECT_EQ(map["hitGlobalId"].as<uint32_t>(), 0u);
}

// Builds the wire form of one fire. The entity id and the weapon hash take up bits only when the
// flag before them is set, so entries differ in length and the next one starts wherever this one
// ends.
Bits FireEntry(bool isEntity, uint32_t entity, uint32_t weapon, uint16_t fireId)
{
	Bits bits;
	bits.u(4, 3).b(isEntity);
	if (isEntity)
	{
		bits.u(13, entity);
	}
	bits.b(0);
	bits.s(19, 10).s(19, 0).u(19, 0);
	bits.u(13, 4).b(1).u(5, 31).u(16, 0).u(16, 2);
	bits.b(weapon != 0);
	if (weapon != 0)
	{
		bits.u(32, weapon);
	}
	return bits.u(16, fireId);
}

// The counterpart of FireEntry: its fixed values repeat the ones written there, so the two must
// change together. Some values appear under two keys, such as the entity as entityGlobalId and v3,
// and the hash as weaponHash and v13. v12 stays false even when the weapon flag is set.
void ExpectFireEntry(Expected& expected, bool isEntity, uint32_t entity, uint32_t weapon, uint16_t fireId)
{
	expected.map(21).i("v1", 3).b("isEntity", isEntity).b("v2", isEntity).i("entityGlobalId", entity)
	    .i("v3", entity).b("v4", false).i("v5X", 0).i("v5Y", 0).i("v5Z", 0).f("posX", 10.0f * k19Plane)
	    .i("posY", 0).i("posZ", -1700).i("v7", 4).b("v8", true).i("maxChildren", 31).i("v10", 0)
	    .f("v11", 2.0f * k25).b("v12", false).i("weaponHash", int32_t(weapon)).i("v13", int32_t(weapon))
	    .i("fireId", fireId);
}

TEST(NetEventRecords, FireEntriesInOneWrappingArray)
{
	Bits bits;
	bits.u(3, 2).append(FireEntry(true, 42, 0xEB59AF4A, 7)).append(FireEntry(false, 0, 0, 8));
	Expected expected;
	// The outer array has a single element, the list of fires, so the inner array carries the
	// count of 2.
	expected.array(1).array(2);
	ExpectFireEntry(expected, true, 42, 0xEB59AF4A, 7);
	ExpectFireEntry(expected, false, 0, 0, 8);
	ExpectPayload(kFireEvent, bits, expected);

	Bits seven;
	seven.u(3, 7);
	for (int i = 0; i < 7; ++i)
	{
		seven.append(FireEntry(false, 0, 0, uint16_t(i)));
	}
	// The 3-bit count can say 7, but no more than five entries are kept.
	EXPECT_EQ(ParseBits(kFireEvent, seven).lists[0].size(), 5u);
	// 0x91 is an array of one and 0x90 an empty array: without data, scripts still get one
	// argument, an empty list.
	EXPECT_EQ(Payload(kFireEvent, ParseBits(kFireEvent, Bits())), std::string("\x91\x90"));
}

// f240 set and f191 clear: f218 is read, f216 is not.
TEST(NetEventRecords, ExplosionAtThisBuild)
{
	Bits bits;
	bits.u(16, 1).u(13, 2).u(13, 3).u(13, 4).s(8, -5).u(8, 255);
	bits.s(22, 1).s(22, 0).u(22, 0);
	bits.b(0).u(16, 6).u(8, 127).b(1).b(0).b(1).b(1);
	// From build 2944 one more bit sits before f241. It has no key of its own; at older builds it
	// must be absent, or all later fields would move by one bit.
	if (Build() >= 2944)
	{
		bits.b(1);
	}
	bits.b(0).b(1).u(13, 10).s(16, 0).s(16, 0).s(16, 1);
	bits.b(0).b(0).u(32, 0xFFFFFFFF);
	if (Build() >= 2060)
	{
		bits.u(32, 0xFFFFFFFF);
	}
	// The set bits after f218 would turn f216 true if the parser read on, so the false expected
	// below shows that it stops.
	bits.b(1).u(16, 0x4321).u(8, 0xFF);

	Expected expected;
	// posZ224 is 0 and not -1700: the height offset is not applied to a position that was not
	// read.
	expected.map(31).i("f186", 1).i("f208", 2).i("ownerNetId", 3).i("f214", 4).i("explosionType", -5)
	    .n("damageScale", 255.0f * kByte).f("posX", k22Plane).i("posY", 0).n("posZ", 0.0f * k22Height - 1700.0f)
	    .b("f242", false).i("f104", 6).n("cameraShake", 127.0f * kSeventh).b("isAudible", true).b("f189", false).b("isInvisible", true).b("f126", true)
	    .b("f241", false).b("f243", true).i("f210", 10).i("unkX", 0).i("unkY", 0).f("unkZ", k1_1)
	    .b("f190", false).b("f191", false).i("f164", 0xFFFFFFFF).i("posX224", 0).i("posY224", 0)
	    .i("posZ224", 0).b("f240", true).i("f218", 0x4321).b("f216", false);
	ExpectPayload(kExplosionEvent, bits, expected);
}

TEST(NetEventRecords, ProjectileUnk11AndUnk16)
{
	auto body = [](bool unk10, uint32_t magnitude) {
		Bits bits;
		bits.u(13, 1).u(32, 2).u(32, 0x80000000);
		bits.s(32, 1000).s(32, 0).s(32, 0);
		bits.u(13, 3).s(16, 0).s(16, 0).s(16, 0);
		bits.u(5, 4).u(8, 5).b(1).b(0).b(0).b(0);
		bits.b(0).b(unk10);
		if (unk10)
		{
			// A sign bit and the largest 17-bit magnitude. The expected unk11 is 0 even so, while
			// a clear unk10 flag gives -1.
			bits.b(0).u(17, magnitude);
		}
		// Of the last 16 bits only the low byte is reported, so 0x1234 becomes 0x34 in unk16.
		bits.b(0).u(13, 6).u(13, 7).b(0).u(16, 0x1234);
		return bits;
	};
	auto fill = [](Expected& e, int64_t unk11) {
		e.map(29).i("ownerId", 1).i("projectileHash", 2).i("weaponHash", int32_t(0x80000000))
		    .f("initialPositionX", 1000.0f * k16000).i("initialPositionY", 0).i("initialPositionZ", 0)
		    .i("targetEntity", 3).i("firePositionX", 0).i("firePositionY", 0).i("firePositionZ", 0)
		    .i("effectGroup", 4).i("unk3", 5).b("commandFireSingleBullet", true).b("unk4", false).b("unk5", false)
		    .b("unk6", false).i("unk7", 0).i("unkX8", 0).i("unkY8", 0).i("unkZ8", 0).b("unk9", false)
		    .b("unk10", unk11 == 0).i("unk11", unk11).i("throwTaskSequence", 0).b("unk12", false).i("unk13", 6)
		    .i("unk14", 7).b("unk15", false).i("unk16", 0x34);
	};
	Expected unset;
	fill(unset, -1);
	ExpectPayload(kStartProjectileEvent, body(false, 0), unset);
	Expected set;
	fill(set, 0);
	ExpectPayload(kStartProjectileEvent, body(true, 131071), set);
}

TEST(NetEventRecords, ParticleEffectOnAnEntity)
{
	Bits bits;
	bits.u(32, 0xABD06449).u(32, 2);
	// Because isOnEntity is set further on, this first position is reported as the offset and posX
	// to posZ are 0. Values are cut towards zero: 20 steps are about 2.11 and give 2, and the
	// height is about 826.9 and gives 826.
	bits.s(19, 20).s(19, -20).u(19, 300000);
	bits.s(19, 0).s(19, 0).u(19, 0);
	bits.u(10, 1023).u(3, 5).b(1).u(13, 321).b(0).b(1).u(8, 1).u(8, 2).u(8, 3).b(0);
	const float x = std::trunc(20.0f * k19Plane);
	const float z = std::trunc(300000.0f * k19Height - 1700.0f);
	// The third rotation value is decoded like a height, so a raw 0 means -1700, which is then
	// turned from radians into degrees. The product is formed in double and narrowed once, since
	// the float is compared byte for byte.
	const float rotZ = float(double(-1700.0f) * (180.0 / 3.14159265358979323846));
	Expected expected;
	expected.map(23).i("effectHash", 0xABD06449).i("assetHash", 2).i("posX", 0).i("posY", 0).i("posZ", 0)
	    .i("offsetX", int64_t(x)).i("offsetY", -int64_t(x)).i("offsetZ", int64_t(z)).i("rotX", 0).i("rotY", 0)
	    .f("rotZ", rotZ).n("scale", 1023.0f * k10).i("axisBitset", 5).b("isOnEntity", true)
	    .i("entityNetId", 321).b("f109", false).i("f92", -1).b("f110", true).i("f105", 1).i("f106", 2)
	    .i("f107", 3).b("f111", false).i("f100", -1);
	ExpectPayload(kNetworkPtFXEvent, bits, expected);
}

TEST(NetEventRecords, SceneIdsKeepThirteenBits)
{
	Bits bits;
	// The low eight bits of the id come first, then the high five: 0x1A << 8 | 0xBC is 0x1ABC.
	bits.u(8, 0xBC).u(5, 0b11010);
	ExpectPayload(kSyncedSceneIdEvent, bits, Expected().map(1).i("sceneId", 0x1ABC));
	// The rate byte spans 0 to 2, so 255 gives exactly 2 and is packed as an integer.
	ExpectPayload(kUpdateNetworkSyncedSceneEvent, Bits().u(8, 1).u(5, 0).u(8, 255),
	              Expected().map(2).i("sceneId", 1).i("rate", 2));
	ExpectPayload(kUpdateNetworkSyncedSceneEvent, Bits().u(8, 1).u(5, 0).u(8, 0),
	              Expected().map(2).i("sceneId", 1).i("rate", 0));
}

TEST(NetEventRecords, SceneStartAtThisBuild)
{
	const int build = Build();
	Bits bits;
	bits.u(8, 2).u(5, 1).u(32, 1000).b(1);
	bits.s(26, 1).s(26, 0).u(26, 0);
	bits.s(30, 0).s(30, 0).s(30, 0).s(30, 536870911);
	bits.b(0);
	// A set flag stands for the value 1 in phaseToStopScene and rate, and no value bits follow it.
	bits.b(1).b(1);
	bits.b(0).b(1).u(9, 511).b(0).u(32, 0xFFFFFFFF);
	// Ped slots 1 and 3.
	auto ped = [](uint16_t id) {
		return Bits().u(13, id).u(32, 9).s(30, 0).s(30, 0).s(30, 0).u(32, 1).u(32, 2).u(15, 3);
	};
	bits.b(1).append(ped(10)).b(0).b(1).append(ped(11));
	// Clears the rest of the ten ped slots. An empty slot costs a single bit and leaves no gap in
	// the list: slots 1 and 3 become two adjacent entries.
	bits.zeros(7);
	// The number of slots depends on the build, and each one has its flag bit even when empty. A
	// wrong count would misplace the map entities that follow; filling only the last slot checks
	// that all are walked.
	const int nonPedSlots = build >= 2189 ? 5 : build >= 2060 ? 4 : 3;
	bits.zeros(nonPedSlots - 1).b(1).u(13, 12).u(32, 13).s(30, 0).s(30, 0).u(32, 14);
	if (build >= 2060)
	{
		bits.b(1).u(32, 15).s(19, 0).s(19, 0).u(19, 0).s(30, 0).s(30, 0).u(32, 16).u(32, 17);
	}
	auto pedMap = [](Expected& e, uint16_t id) {
		e.map(8).i("objectId", id).i("animPartialHash", 9).i("blendIn", 0).i("blendOut", 0).i("moverBlendIn", 0)
		    .i("flags", 1).i("ragdollBlockingFlags", 2).i("ikFlags", 3);
	};
	Expected e;
	e.map(23).i("sceneId", 0x102).i("startTime", 1000).b("isActive", true).f("scenePosX", kScenePlane)
	    .i("scenePosY", 0).i("scenePosZ", -1700).i("sceneRotX", 0).i("sceneRotY", 0).i("sceneRotZ", 0)
	    .n("sceneRotW", 536870911.0f * kQuaternion).b("hasAttachEntity", false).i("attachEntityId", 0)
	    .i("attachEntityBone", 0).i("phaseToStopScene", 1).i("rate", 1).b("holdLastFrame", false)
	    .b("isLooped", true).n("phase", 511.0f * kNinth).i("cameraAnimHash", 0).i("animDictHash", 0xFFFFFFFF);
	e.key("pedEntities").array(2);
	pedMap(e, 10);
	pedMap(e, 11);
	e.key("nonPedEntities").array(1).map(5).i("objectId", 12).i("animHash", 13).i("blendIn", 0).i("blendOut", 0)
	    .i("flags", 14);
	e.key("mapEntities");
	if (build >= 2060)
	{
		e.array(1).map(8).i("nameHash", 15).i("posX", 0).i("posY", 0).i("posZ", -1700).i("blendIn", 0)
		    .i("blendOut", 0).i("flags", 16).i("animHash", 17);
	}
	else
	{
		// Builds below 2060 have no map entities on the wire, but the key is still there with an
		// empty list.
		e.array(0);
	}
	ExpectPayload(kStartNetworkSyncedSceneEvent, bits, e);
}

// A start body that ends after animDictHash: three empty lists; both
// value-or-one fields read past the end give 0.
TEST(NetEventRecords, SceneStartCutShort)
{
	Record record = ParseBits(kStartNetworkSyncedSceneEvent, Bits().u(8, 1).u(5, 0));
	EXPECT_EQ(record.lists[0].size() + record.lists[1].size() + record.lists[2].size(), 0u);
	const std::string payload = Payload(kStartNetworkSyncedSceneEvent, record);
	auto handle = msgpack::unpack(payload.data(), payload.size());
	auto map = handle.get().as<std::map<std::string, msgpack::object>>();
	EXPECT_EQ(map["rate"].as<int>(), 0);
	EXPECT_EQ(map["phaseToStopScene"].as<int>(), 0);
	// The truncated body yields as many keys as a complete one, so scripts can count on each key
	// being present.
	EXPECT_EQ(map.size(), 23u);
}

TEST(NetEventKinds, NormalisedAtThisBuild)
{
	const int build = Build();
	EXPECT_EQ(ky::NormaliseEventType(55), 55);
	EXPECT_EQ(ky::NormaliseEventType(57), build >= 2060 ? 56 : 57);
	// The shift is not uniform across builds. 67 becomes 66 from 2060 up to 2943 and stays 67 from
	// 2944, while 66 becomes 65 at every build from 2060.
	EXPECT_EQ(ky::NormaliseEventType(67), build >= 2944 ? 67 : build >= 2060 ? 66 : 67);
	EXPECT_EQ(ky::NormaliseEventType(66), build >= 2060 ? 65 : 66);
}
}
