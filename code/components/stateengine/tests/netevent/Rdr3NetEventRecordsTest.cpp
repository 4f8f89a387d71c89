// The rdr3 records: bodies spelled out bit by bit as the wire layouts give
// them, at this process's game build, and the payload bytes scripts must
// get, key by key with explicit msgpack forms. Scaled values are computed
// here from the factors as the clients state them, not from the tables.

#include "NetEventGolden.h"
#include "stateengine/src/events/NetGameEventKinds.h"
#include "stateengine/src/events/NetGameEvents.h"
#include "stateengine/src/events/Rdr3NetEventRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace
{
using namespace ky::netevent::rdr3;
using ky::netevent::Multiplier;
using ky::netevent::Mask;
using namespace netevent_test;
using sync_test::Build;

// The clients' factors, in single precision.
constexpr float k18Plane = 0.10546915f;
constexpr float k19Height = 0.008422867f;
constexpr float k21Plane = 0.0131836f;
constexpr float k22Height = 0.0010528567f;
constexpr float k30Plane = 2.5749207e-5f;
constexpr float k31Height = 2.0563602e-6f;
constexpr float k16000 = 7.4505806e-6f;
constexpr float k1_1 = 3.3570363e-5f;
constexpr float k200 = 0.006103702f;
constexpr float k400 = 0.012207404f;
constexpr float k8000 = 0.061035622f;
constexpr float k20 = 0.004884005f;
constexpr float k350 = 0.00033378633f;
constexpr float kThousandth = 0.0009775171f;
constexpr float kByte = 0.003921569f;
constexpr float kSeventh = 0.007874016f;

// S(n, R) on the wire: a sign bit, then the n-bit magnitude.
Bits& Signed(Bits& bits, int magnitudeBits, int64_t value)
{
	return bits.s(magnitudeBits + 1, value);
}

TEST(Rdr3NetEventFactors, MatchTheClientsConstants)
{
	struct Case
	{
		float dividend;
		int bits;
		float expected;
	};
	const Case cases[] = {
		{27648.0f, 18, k18Plane}, {4416.0f, 19, k19Height}, {27648.0f, 21, k21Plane}, {4416.0f, 22, k22Height},
		{27648.0f, 30, k30Plane}, {4416.0f, 31, k31Height}, {16000.0f, 31, k16000}, {1.1f, 15, k1_1},
		{200.0f, 15, k200},       {400.0f, 15, k400},       {8000.0f, 17, k8000},   {20.0f, 12, k20},
		{350.0f, 20, k350},       {1.0f, 10, kThousandth},  {1.0f, 8, kByte},
	};
	for (const Case& row : cases)
	{
		EXPECT_EQ(Multiplier(row.dividend, Mask(row.bits)), row.expected) << row.dividend << " / 2^" << row.bits;
	}
	EXPECT_EQ(Multiplier(1.0f, 127.0), kSeventh);
}

// The explosion up to f184: the fields every explosion carries.
Bits ExplosionHead(bool f274)
{
	Bits bits;
	bits.u(16, 0x1234).u(13, 100).u(13, 8191).u(13, 5);
	bits.b(1).u(6, 3);
	bits.u(8, 128);
	Signed(bits, 21, 1000);
	Signed(bits, 21, -2097151);
	bits.u(22, 0);
	bits.b(f274).u(16, 7).u(8, 64);
	bits.b(1).b(0).b(1).b(0).b(1);
	if (Build() >= 1436)
	{
		bits.u(32, 0xDEADBEEF);
	}
	bits.u(13, 42).u(5, 31);
	Signed(bits, 15, 32767);
	Signed(bits, 15, -1);
	Signed(bits, 15, 0);
	// The bit no key reports, set so a parser that reports or drops it shows.
	bits.b(1);
	bits.b(1).b(0).b(0).b(1);
	bits.b(1).u(32, 0x80000000).b(0);
	return bits;
}

Expected& ExplosionHeadKeys(Expected& expected, bool f274)
{
	return expected.i("f218", 0x1234).i("f240", 100).i("ownerNetId", 8191).i("f246", 5).i("explosionType", -3)
	    .n("damageScale", 128.0f * kByte).n("posX", 1000.0f * k21Plane).n("posY", -2097151.0f * k21Plane)
	    .n("posZ", 0.0f * k22Height - 1700.0f).b("f274", f274).i("f120", 7).n("cameraShake", 64.0f * kSeventh)
	    .b("isAudible", true).b("f221", false).b("isInvisible", true).b("f142", false).b("f273", true)
	    .i("unkHash1436", Build() >= 1436 ? 0xDEADBEEF : 0).i("attachEntityId", 42).i("f244", 31)
	    .n("unkX", 32767.0f * k1_1).n("unkY", -1.0f * k1_1).n("unkZ", 0.0f).b("f223", true).b("f225", false)
	    .b("f226", false).b("f276", true).i("f180", 0x80000000).i("f184", 0);
}

TEST(Rdr3NetEventRecords, ExplosionInFull)
{
	struct Case
	{
		uint32_t f250;
		uint32_t f248OnWire;
		uint32_t f248;
	};
	// f248 follows only a non-zero f250.
	for (const Case& row : {Case{9, 200, 200}, Case{0, 255, 0}})
	{
		Bits bits = ExplosionHead(true);
		Signed(bits, 30, 1);
		Signed(bits, 30, 0);
		bits.u(31, 0x7FFFFFFF);
		bits.b(1).u(16, row.f250).u(8, row.f248OnWire);
		Expected expected;
		ExplosionHeadKeys(expected.map(35), true)
		    .n("posX256", k30Plane).n("posY256", 0.0f).n("posZ256", 2147483647.0f * k31Height - 1700.0f)
		    .b("f272", true).i("f250", row.f250).i("f248", row.f248);
		ExpectPayload(kExplosionEvent, bits, expected);
	}
}

// Data that ends right after f184: the wide position's height still takes
// its offset when f274 asks for it, and the tail stays clear.
TEST(Rdr3NetEventRecords, ExplosionEndingAfterF184)
{
	for (bool f274 : {true, false})
	{
		Expected expected;
		ExplosionHeadKeys(expected.map(35), f274)
		    .i("posX256", 0).i("posY256", 0).i("posZ256", f274 ? -1700 : 0).b("f272", false).i("f250", 0)
		    .i("f248", 0);
		ExpectPayload(kExplosionEvent, ExplosionHead(f274), expected);
	}
}

// A body written for the other side of build 1436: every field after
// unkHash1436 shifts by 32 bits.
TEST(Rdr3NetEventRecords, ExplosionBuildShiftsLaterFields)
{
	const bool reads = Build() >= 1436;
	Bits bits;
	bits.u(16, 1).u(13, 2).u(13, 3).u(13, 4).b(0).u(6, 5).u(8, 0);
	Signed(bits, 21, 0);
	Signed(bits, 21, 0);
	bits.u(22, 0).b(0).u(16, 6).u(8, 0);
	bits.b(0).b(0).b(0).b(0).b(0);
	// At a build that reads the hash these are its 32 bits; below it they
	// are the attach entity (13 bits) and f244 (5 bits) and part of unkX.
	bits.u(13, 4321).u(5, 17).u(14, 0);
	auto bytes = bits.bytes();
	ky::NetEventBitReader full(bytes.data(), bytes.size());
	ky::netevent::Record record;
	ky::netevent::Parse(kExplosionEvent, full, record);
	const std::string payload = Payload(kExplosionEvent, record);
	auto handle = msgpack::unpack(payload.data(), payload.size());
	auto map = handle.get().as<std::map<std::string, msgpack::object>>();
	EXPECT_EQ(map["unkHash1436"].as<uint32_t>(), reads ? (4321u << 19 | 17u << 14) : 0u);
	EXPECT_EQ(map["attachEntityId"].as<uint32_t>(), reads ? 0u : 4321u);
	EXPECT_EQ(map["f244"].as<uint32_t>(), reads ? 0u : 17u);
}

// A hit on a vehicle: both optional hashes, the 46-bit flags, an action
// result, the local position twice (the map keeps the second), vehicle data,
// the second flag of the tail clear (f176 255) and the first set.
TEST(Rdr3NetEventRecords, WeaponDamageOnAVehicle)
{
	Bits bits;
	bits.u(2, 1).b(1).u(32, 0xA3CE52FD).b(0);
	bits.b(1).b(0).b(1).b(0).u(1, 1);
	bits.u(32, 0x89ABCDEF).u(14, 0x2ABC);
	bits.b(1).u(32, 0x11111111).u(16, 0xFFFF).u(32, 5).u(32, 6).b(1).b(1).u(32, 0xFFFFFFFF);
	bits.u(18, 262143).u(20, 1048575);
	bits.b(1);
	Signed(bits, 12, 10);
	Signed(bits, 12, -20);
	Signed(bits, 12, 0);
	bits.u(13, 300).u(13, 8000);
	Signed(bits, 12, 4095);
	Signed(bits, 12, -4095);
	Signed(bits, 12, 1);
	bits.b(1).u(4, 15).u(4, 3);
	bits.u(32, 0xCAFEBABE);
	bits.b(1).b(0).b(1).b(0).b(1).b(0);
	bits.b(1).b(0).u(16, 0xABCD);

	Expected expected;
	expected.map(45).i("damageType", 1).i("weaponType", 0xA3CE52FD).i("f92", 0).b("overrideDefaultDamage", true)
	    .b("hitEntityWeapon", false).b("hitWeaponAmmoAttachment", true).b("silenced", false).i("f201", 1)
	    .i("damageFlags", 0x2ABC89ABCDEFll).b("hasActionResult", true).i("actionResultName", 0x11111111)
	    .i("actionResultId", 0xFFFF).i("f124", 5).i("f120", 6).b("f136", true).i("f132", 0xFFFFFFFF)
	    .n("weaponDamage", 262143.0f * 0.1f).n("f100", 1048575.0f * k350).b("isNetTargetPos", true)
	    .n("localPosX", 4095.0f * k20).n("localPosY", -4095.0f * k20).n("localPosZ", 1.0f * k20)
	    .i("damageTime", 0).i("f184", 0).i("f156", 0).b("hasVehicleData", true).i("parentGlobalId", 300)
	    .i("hitGlobalId", 8000).i("f140", 0).i("f144", 0).i("f148", 0).key("hitGlobalIds").u16s({8000})
	    .i("tyreIndex", 15).i("suspensionIndex", 3).i("f152", 0xCAFEBABE).b("f202", true).b("f203", false)
	    .b("f204", true).b("f197", false).b("f205", true).b("f206", false).i("f176", 255).i("f177", 0)
	    .i("f170", 0).i("f162", 0xABCD);
	Record record = ParseBits(kWeaponDamageEvent, bits);
	ky::CompleteHitList(nullptr, nullptr, {}, kWeaponDamageEvent, record);
	const std::string got = Payload(kWeaponDamageEvent, record);
	EXPECT_EQ(got, expected.bytes()) << "\n got:  " << Readable(got) << "\n want: " << Readable(expected.bytes());
}

// Damage type 3 without an action result: no hit entity on the wire, the
// time fields and the two optionals of types 2 and 3, the tail's second
// flag set.
TEST(Rdr3NetEventRecords, WeaponDamageTypeThreeWithoutActionResult)
{
	Bits bits;
	bits.u(2, 3).b(0).b(1).u(32, 77);
	bits.b(0).b(0).b(0).b(0).u(1, 0).u(32, 0).u(14, 0);
	bits.b(0);
	bits.b(0);
	bits.u(32, 123456).u(2, 2).u(11, 2047);
	bits.b(1).u(32, 9).b(0).u(6, 63);
	bits.u(32, 0);
	bits.b(0).b(0).b(0).b(0).b(0).b(0);
	bits.b(0).b(1).u(8, 17).u(3, 5).u(32, 0xFFFFFFFF);

	Expected expected;
	expected.map(45).i("damageType", 3).i("weaponType", 0).i("f92", 77).b("overrideDefaultDamage", false)
	    .b("hitEntityWeapon", false).b("hitWeaponAmmoAttachment", false).b("silenced", false).i("f201", 0)
	    .i("damageFlags", 0).b("hasActionResult", false).i("actionResultName", 0).i("actionResultId", 0)
	    .i("f124", 0).i("f120", 0).b("f136", false).i("f132", 0).i("weaponDamage", 0).i("f100", 0)
	    .b("isNetTargetPos", false).i("localPosX", 0).i("localPosY", 0).i("localPosZ", 0).i("damageTime", 123456)
	    .i("f184", 2).i("f156", 2047).b("hasVehicleData", false).i("parentGlobalId", 0).i("hitGlobalId", 0)
	    .i("f140", 9).i("f144", 0).i("f148", 63).key("hitGlobalIds").u16s({}).i("tyreIndex", 0)
	    .i("suspensionIndex", 0).i("f152", 0).b("f202", false).b("f203", false).b("f204", false).b("f197", false)
	    .b("f205", false).b("f206", false).i("f176", 17).i("f177", 5).i("f170", 0xFFFFFFFF).i("f162", 0);
	Record record = ParseBits(kWeaponDamageEvent, bits);
	ky::CompleteHitList(nullptr, nullptr, {}, kWeaponDamageEvent, record);
	const std::string got = Payload(kWeaponDamageEvent, record);
	EXPECT_EQ(got, expected.bytes()) << "\n got:  " << Readable(got) << "\n want: " << Readable(expected.bytes());
}

// One byte of data: everything past it is zero, except f176's default.
TEST(Rdr3NetEventRecords, WeaponDamageCutShort)
{
	Record record = ParseBits(kWeaponDamageEvent, Bits().u(2, 2).b(1).b(1).u(4, 0));
	const std::string payload = Payload(kWeaponDamageEvent, record);
	auto handle = msgpack::unpack(payload.data(), payload.size());
	auto map = handle.get().as<std::map<std::string, msgpack::object>>();
	EXPECT_EQ(map.size(), 45u);
	EXPECT_EQ(map["damageType"].as<uint32_t>(), 2u);
	EXPECT_EQ(map["weaponType"].as<uint32_t>(), 0u) << "a 32-bit read past the end yields 0";
	EXPECT_EQ(map["f176"].as<uint32_t>(), 255u);
	EXPECT_EQ(map["f152"].as<uint32_t>(), 0u);
}

TEST(Rdr3NetEventRecords, Replies)
{
	ExpectPayload(kWeaponDamageReply, Bits().u(14, 16383).u(32, 0xFFFFFFFF).b(1).b(0).u(5, 17),
	              Expected().map(5).i("health", 16383).i("time", 0xFFFFFFFF).b("f185", true).b("f203", false)
	                  .i("f188", 17));
	// Without f185 the bits after f203 are not f188.
	ExpectPayload(kWeaponDamageReply, Bits().u(14, 1).u(32, 2).b(0).b(1).u(5, 31),
	              Expected().map(5).i("health", 1).i("time", 2).b("f185", false).b("f203", true).i("f188", 0));
	ExpectPayload(kRespawnPlayerPedReply, Bits().b(1).u(7, 0),
	              Expected().map(1).b("respawnFailedResult", true));
	ExpectPayload(kRespawnPlayerPedReply, Bits(), Expected().map(1).b("respawnFailedResult", false));
}

TEST(Rdr3NetEventRecords, RespawnKeepsFloatsAndSignedInts)
{
	Bits bits;
	Signed(bits, 18, 100);
	Signed(bits, 18, -262143);
	bits.u(19, 524287);
	bits.u(32, 0xFFFFFFFF).u(13, 8191).u(32, 0x7FFFFFFF);
	bits.b(1).b(0).b(1).b(0).b(1);
	ExpectPayload(kRespawnPlayerPedEvent, bits,
	              Expected().map(11).n("posX", 100.0f * k18Plane).n("posY", -262143.0f * k18Plane)
	                  .n("posZ", 524287.0f * k19Height - 1700.0f).i("f80", -1).i("f88", 8191).i("f92", 0x7FFFFFFF)
	                  .b("f96", true).b("f97", false).b("f99", true).b("f100", false).b("f101", true));
}

// Without f149, f136 and the f152 flag: no extra position, no throw task,
// f152 -1 (an integer by the float rule); a hash with the top bit set is
// negative.
TEST(Rdr3NetEventRecords, StartProjectile)
{
	Bits plain;
	plain.u(13, 10).u(32, 0xF0000000).u(32, 5);
	Signed(plain, 31, 2147483647);
	Signed(plain, 31, -1);
	Signed(plain, 31, 0);
	plain.u(13, 99);
	Signed(plain, 15, 1);
	Signed(plain, 15, 0);
	Signed(plain, 15, 0);
	plain.u(5, 31).b(1).b(0).b(0).b(0).b(0).u(16, 0x1234);
	ExpectPayload(kStartProjectileEvent, plain,
	              Expected().map(22).i("ownerId", 10).i("projectileHash", -268435456).i("weaponHash", 5)
	                  .n("initialPositionX", 2147483647.0f * k16000).n("initialPositionY", -1.0f * k16000)
	                  .i("initialPositionZ", 0).i("targetEntity", 99).n("firePositionX", k1_1)
	                  .i("firePositionY", 0).i("firePositionZ", 0).i("effectGroup", 31).b("f148", true)
	                  .b("f150", false).b("f149", false).i("unkX80", 0).i("unkY80", 0).i("unkZ80", 0)
	                  .b("f136", false).i("f152", -1).i("f146", 0x1234).i("throwTaskSequence", 0)
	                  .b("f151", false));

	Bits full;
	full.u(13, 1).u(32, 2).u(32, 0x80000000);
	Signed(full, 31, 0);
	Signed(full, 31, 0);
	Signed(full, 31, 0);
	full.u(13, 0);
	Signed(full, 15, 0);
	Signed(full, 15, 0);
	Signed(full, 15, 0);
	full.u(5, 0).b(0).b(1).b(1);
	Signed(full, 15, 32767);
	Signed(full, 15, 1);
	Signed(full, 15, 0);
	full.b(1).b(1);
	Signed(full, 17, -1);
	full.u(32, 0x80000000).b(1).u(16, 0);
	ExpectPayload(kStartProjectileEvent, full,
	              Expected().map(22).i("ownerId", 1).i("projectileHash", 2).i("weaponHash", INT32_MIN)
	                  .i("initialPositionX", 0).i("initialPositionY", 0).i("initialPositionZ", 0).i("targetEntity", 0)
	                  .i("firePositionX", 0).i("firePositionY", 0).i("firePositionZ", 0).i("effectGroup", 0)
	                  .b("f148", false).b("f150", true).b("f149", true).n("unkX80", 32767.0f * k400)
	                  .n("unkY80", k400).i("unkZ80", 0).b("f136", true).n("f152", -k8000).i("f146", 0)
	                  .i("throwTaskSequence", INT32_MIN).b("f151", true));
}

// The f152 flag past the end of the data is clear too.
TEST(Rdr3NetEventRecords, StartProjectileWithoutDataReportsMinusOne)
{
	const std::string payload = Payload(kStartProjectileEvent, ParseBits(kStartProjectileEvent, Bits()));
	auto handle = msgpack::unpack(payload.data(), payload.size());
	auto map = handle.get().as<std::map<std::string, msgpack::object>>();
	ASSERT_EQ(map["f152"].type, msgpack::type::NEGATIVE_INTEGER);
	EXPECT_EQ(map["f152"].as<int>(), -1);
}

TEST(Rdr3NetEventRecords, SmallRecords)
{
	struct Case
	{
		const ky::netevent::Format& format;
		Bits bits;
		std::string expected;
	};
	Bits stowComplete;
	stowComplete.u(13, 13).u(13, 14).u(13, 15).b(1).b(1).u(32, 7).u(32, 8);
	Signed(stowComplete, 31, 2147483647);
	Signed(stowComplete, 31, -1);
	Signed(stowComplete, 31, 0);
	Signed(stowComplete, 15, 32767);
	stowComplete.b(1);
	const Case cases[] = {
		{kClearPedTasksEvent, Bits().u(13, 8191).u(1, 1),
		 Expected().map(2).i("pedId", 8191).b("immediately", true).bytes()},
		{kLightningEvent, Bits().u(3, 7).u(10, 512),
		 Expected().map(2).i("f84", 7).n("f88", 512.0f * kThousandth).bytes()},
		{kLightningEvent, Bits().u(3, 1).u(10, 1023), Expected().map(2).i("f84", 1).n("f88", 1023.0f * kThousandth).bytes()},
		{kEndLootEvent, Bits().u(13, 4000).b(1).b(0).u(3, 6),
		 Expected().map(4).i("targetId", 4000).b("f58", true).b("f59", false).i("f60", 6).bytes()},
		{kSendCarriableUpdateCarryStateEvent, Bits().u(13, 1).u(13, 2).u(13, 3),
		 Expected().map(3).i("carriableId", 1).i("parentId", 2).i("carrierId", 3).bytes()},
		{kCarriableVehicleStowStartEvent, Bits().u(13, 4).u(13, 5).u(13, 6),
		 Expected().map(3).i("carrierId", 4).i("carriableId", 5).i("vehicleId", 6).bytes()},
		{kPickupCarriableEvent, Bits().u(13, 7).u(13, 8).b(1).u(13, 9),
		 Expected().map(4).i("carrierId", 7).i("carriableId", 8).b("f60", true).i("parentId", 9).bytes()},
		{kPlaceCarriableOntoParentEvent, Bits().u(13, 10).u(13, 11).u(13, 12).u(4, 15).b(1).b(1).u(32, 0xFFFFFFFF),
		 Expected().map(6).i("carrierId", 10).i("carriableId", 11).i("parentId", 12).i("f62", 15).b("f63", true)
		     .i("f64", 0xFFFFFFFF).bytes()},
		{kPlaceCarriableOntoParentEvent, Bits().u(13, 10).u(13, 11).u(13, 12).u(4, 1).b(0).b(0).u(32, 0xFFFFFFFF),
		 Expected().map(6).i("carrierId", 10).i("carriableId", 11).i("parentId", 12).i("f62", 1).b("f63", false)
		     .i("f64", 0).bytes()},
		{kCarriableVehicleStowCompleteEvent, stowComplete,
		 Expected().map(11).i("carrierId", 13).i("vehicleId", 14).i("carriableId", 15).b("f70", true).i("f72", 7)
		     .i("f76", 8).n("posX", 2147483647.0f * k16000).n("posY", -k16000).i("posZ", 0)
		     .n("f96", 32767.0f * k200).b("f100", true).bytes()},
		// One byte of data, as the V2 path may carry: the 13-bit id does not
		// fit, and the bits after it read as clear.
		{kEndLootEvent, Bits().u(8, 0xFF),
		 Expected().map(4).i("targetId", 0).b("f58", false).b("f59", false).i("f60", 0).bytes()},
	};
	for (const Case& row : cases)
	{
		const std::string got = Payload(row.format, ParseBits(row.format, row.bits));
		EXPECT_EQ(got, row.expected) << row.format.record << "\n got:  " << Readable(got)
		                             << "\n want: " << Readable(row.expected);
	}
}

// The event table: every parsed kind by number and by hash, the reply
// rows, the four kinds decided before the reply flag, and kinds of the
// other game that this table does not know.
TEST(Rdr3NetGameEventKinds, EveryRow)
{
	const auto kinds = ky::game::Rdr3EventKinds();
	struct Row
	{
		uint16_t kind;
		uint32_t hash;
		bool reply;
		const char* event;
		const ky::netevent::Format* record;
	};
	const Row rows[] = {
		{6, 0xa3ce52fd, true, "weaponDamageReply", &kWeaponDamageReply},
		{11, 0xbd1355c7, true, "respawnPlayerPedReply", &kRespawnPlayerPedReply},
		{6, 0xa3ce52fd, false, "weaponDamageEvent", &kWeaponDamageEvent},
		{11, 0xbd1355c7, false, "respawnPlayerPedEvent", &kRespawnPlayerPedEvent},
		{15, 0xfa3abe0e, false, "explosionEvent", &kExplosionEvent},
		{16, 0xc2bcc349, false, "startProjectileEvent", &kStartProjectileEvent},
		{35, 0x18c850b0, false, "clearPedTasksEvent", &kClearPedTasksEvent},
		{78, 0xf3fa9973, false, "sendCarriableUpdateCarryStateEvent", &kSendCarriableUpdateCarryStateEvent},
		{139, 0xa60c1a23, false, "lightningEvent", &kLightningEvent},
		{147, 0x00890e8c, false, "endLootEvent", &kEndLootEvent},
		{148, 0xbe64de3e, false, "pickupCarriableEvent", &kPickupCarriableEvent},
		{149, 0xc9487419, false, "placeCarriableOntoParentEvent", &kPlaceCarriableOntoParentEvent},
		{154, 0x60750821, false, "carriableVehicleStowStartEvent", &kCarriableVehicleStowStartEvent},
		{155, 0xe53c1b34, false, "carriableVehicleStowCompleteEvent", &kCarriableVehicleStowCompleteEvent},
	};
	for (const Row& row : rows)
	{
		const auto* byKind = ky::FindEventKind(kinds, row.kind, row.reply);
		ASSERT_NE(byKind, nullptr) << row.event;
		EXPECT_EQ(ky::FindEventKindByHash(kinds, row.hash, row.reply), byKind) << row.event;
		EXPECT_EQ(byKind->handling, ky::EventHandling::ScriptEvent) << row.event;
		EXPECT_STREQ(byKind->scriptEvent, row.event);
		EXPECT_EQ(byKind->record, row.record) << row.event;
		EXPECT_EQ(byKind->record->hitListSlot != ky::netevent::kNoSlot, row.record == &kWeaponDamageEvent)
		    << row.event << ": only the weapon hit completes a hit list";
	}

	using H = ky::EventHandling;
	auto& settings = ky::g_stateSettings;
	struct Fixed
	{
		uint16_t kind;
		uint32_t hash;
		H handling;
		bool* setting;
	};
	const Fixed fixed[] = {
		{44, 0x5c239542, H::Setting, &settings.networkedScriptEntityStates},
		{45, 0xef88827d, H::Setting, &settings.networkedSounds},
		{57, 0x884b69ca, H::Setting, &settings.networkedPhoneExplosions},
		{61, 0xec406753, H::Never, nullptr},
	};
	for (const Fixed& row : fixed)
	{
		for (bool reply : {false, true})
		{
			const auto* kind = ky::FindEventKind(kinds, row.kind, reply);
			ASSERT_NE(kind, nullptr) << row.kind;
			EXPECT_EQ(kind->handling, row.handling) << row.kind;
			EXPECT_EQ(ky::FindEventKindByHash(kinds, row.hash, reply), kind) << row.kind;
			EXPECT_EQ(row.setting ? &(settings.*(kind->setting)) : nullptr, row.setting) << row.kind;
		}
	}

	// A reply of an event kind, gta5's numbers and hashes, and the request
	// for control (no such kind here) all go unexamined.
	for (uint16_t kind : {uint16_t(15), uint16_t(16), uint16_t(35), uint16_t(155)})
	{
		EXPECT_EQ(ky::FindEventKind(kinds, kind, true), nullptr) << kind;
	}
	for (uint16_t kind : {uint16_t(4), uint16_t(12), uint16_t(17), uint16_t(50), uint16_t(51), uint16_t(66)})
	{
		EXPECT_EQ(ky::FindEventKind(kinds, kind, false), nullptr) << kind;
	}
	for (uint32_t hash : {0x6c7ed2e7u, 0xf0ce74eeu, 0xf4a0ef99u, 0xeb59af4au})
	{
		EXPECT_EQ(ky::FindEventKindByHash(kinds, hash, false), nullptr) << std::hex << hash;
	}
}
}
