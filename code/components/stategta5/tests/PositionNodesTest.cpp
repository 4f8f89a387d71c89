/*
 * Feeds hand-built bit strings to the position, velocity, rotation and game state nodes and checks
 * the record that comes out. Bits lays the fields down in wire order, Golden and Decode turn them
 * into a record, and Decode also reports how many bits were consumed. Several cases pass in a
 * filled previous record, because a node may clear or keep a field its gate leaves out, and a
 * non-default start tells the two apart. Signed fields hold a sign bit above a magnitude, so their
 * range is symmetric and zero has two codes.
 */
#include "TestBits.h"

#include <cmath>

namespace
{
using namespace ky::sync;
using sync_test::Bits;
using sync_test::Golden;
using sync_test::Decode;
using sync_test::W13;
using sync_test::Build;

TEST(PositionNodes, SectorIndicesAreTenTenAndSixBits)
{
	auto record = Golden<CSectorDataNode>(Bits().u(10, 513).u(10, 511).u(6, 25));
	EXPECT_EQ(record.sectorX, 513u);
	EXPECT_EQ(record.sectorY, 511u);
	EXPECT_EQ(record.sectorZ, 25u);
}

TEST(PositionNodes, SectorOffsetsSpanTheSector)
{
	struct Case
	{
		uint32_t raw;
		float xy;
		float z;
	};
	// The top code 4095 reaches the far edge itself, so one step is 54 / 4095 or 69 / 4095, not a
	// division by 4096. Code 2048 therefore lands just past the middle, near 27.007 for x and y.
	for (const Case& c : { Case{ 4095, 54.0f, 69.0f }, Case{ 0, 0.0f, 0.0f }, Case{ 2048, 2048 * 0.013186814f, 2048 * 0.016849818f } })
	{
		auto record = Golden<CSectorPositionDataNode>(Bits().u(12, c.raw).u(12, c.raw).u(12, c.raw));
		EXPECT_NEAR(record.sectorOffsetX, c.xy, 1e-4);
		EXPECT_NEAR(record.sectorOffsetY, c.xy, 1e-4);
		EXPECT_NEAR(record.sectorOffsetZ, c.z, 1e-4);
	}
}

TEST(PositionNodes, VelocitySignBitWithZeroMagnitudeIsPlusZero)
{
	Golden<CPhysicalVelocityDataNode>(Bits().s(12, 16).s(12, -2047).u(12, 0));
	// 0x800 is the top bit of twelve with no magnitude below it, a negative zero. EXPECT_EQ takes
	// -0.0 and 0.0 as equal, so signbit is what proves the sign was dropped. The other fields show
	// the scale of 1/16: 16 gives 1.0 and -2047 gives -127.9375.
	auto record = Decode<CPhysicalVelocityDataNode>(Bits().s(12, 16).s(12, -2047).u(12, 0x800)).record;
	EXPECT_FLOAT_EQ(record.velocityX, 1.0f);
	EXPECT_FLOAT_EQ(record.velocityY, -127.9375f);
	EXPECT_EQ(record.velocityZ, 0.0f);
	EXPECT_FALSE(std::signbit(record.velocityZ));
}

TEST(PositionNodes, VehicleAngularVelocityZeroFlag)
{
	AngularVelocityRecord moving{ 1.0f, -2.0f, 3.0f };
	CVehicleAngVelocityDataNode start;
	// The non-zero start makes the zeros below a result of the decode and not of a default record.
	static_cast<AngularVelocityRecord&>(start) = moving;

	// Flag 1: zero vector and one more bit, whatever follows.
	auto stopped = Decode<CVehicleAngVelocityDataNode>(Bits().b(1).b(1).s(10, 100).s(10, 100).s(10, 100), start);
	EXPECT_EQ(stopped.consumed, 2);
	EXPECT_EQ(stopped.record.angVelocityX, 0.0f);
	EXPECT_EQ(stopped.record.angVelocityZ, 0.0f);
	// The second bit came in as 1 but has no place in the record, so it goes out as 0.
	sync_test::ExpectReencodes(Bits().b(1).b(0), stopped.record);

	auto spinning = Golden<CVehicleAngVelocityDataNode>(Bits().b(0).s(10, 32).s(10, -64).s(10, 511));
	EXPECT_FLOAT_EQ(spinning.angVelocityX, 1.0f);
	EXPECT_FLOAT_EQ(spinning.angVelocityY, -2.0f);
	EXPECT_FLOAT_EQ(spinning.angVelocityZ, 15.96875f);

	// The flag past the data reads 0, so the three fields are read and fail.
	auto empty = Decode<CVehicleAngVelocityDataNode>(Bits(), start);
	EXPECT_EQ(empty.record.angVelocityX, 0.0f);
	// The count is 30 and not 31: the three failed ten-bit reads are counted, the failed flag read
	// is not.
	EXPECT_EQ(empty.consumed, 30);
}

TEST(PositionNodes, PhysicalAngularVelocityHasNoFlag)
{
	auto record = Golden<CPhysicalAngVelocityDataNode>(Bits().s(10, -32).s(10, 0).s(10, 1));
	EXPECT_FLOAT_EQ(record.angVelocityX, -1.0f);
	EXPECT_FLOAT_EQ(record.angVelocityZ, 0.03125f);
}

TEST(PositionNodes, PlayerSectorPositionReferenceBlock)
{
	CPlayerSectorPosNode previous;
	previous.hasReferenceEntity = true;
	previous.referenceEntityId = 77;
	previous.referenceOffsetX = 5.0f;

	// A = 1 with a full reference block: 91 bits, 94 with 16-bit ids.
	Bits full = Bits().b(1).zeros(2).b(1).u(13, 4321).s(14, 8191).s(14, -1).s(10, 511).u(12, 4095).u(12, 0).u(12, 1);
	// An id given as 13 bits takes W13() bits, hence the two totals: 1 + 2 + 1 + 13 + 14 + 14 + 10
	// + 36 = 91, and three more with wide ids.
	EXPECT_EQ(full.size(), W13() == 16 ? 94 : 91);
	auto withReference = Golden<CPlayerSectorPosNode>(full);
	EXPECT_TRUE(withReference.hasReferenceEntity);
	EXPECT_EQ(withReference.referenceEntityId, 4321);
	EXPECT_NEAR(withReference.referenceOffsetX, 40.0f, 1e-3);
	// Raw -1 is a single step of the 14-bit field, 40 / 8191, while 8191 gives the full 40.
	EXPECT_NEAR(withReference.referenceOffsetY, -0.0048834085f, 1e-7);
	EXPECT_NEAR(withReference.referenceOffsetZ, 20.0f, 1e-3);
	EXPECT_NEAR(withReference.sectorOffsetX, 54.0f, 1e-4);

	// A = 1 and gate 0 clears the reference (40 bits).
	auto cleared = Golden<CPlayerSectorPosNode>(Bits().b(1).zeros(2).b(0).u(12, 1).u(12, 2).u(12, 3), previous);
	EXPECT_FALSE(cleared.hasReferenceEntity);
	EXPECT_EQ(cleared.referenceEntityId, 0);
	EXPECT_EQ(cleared.referenceOffsetX, 0.0f);

	// A = 0 keeps every reference field (37 bits).
	auto kept = Decode<CPlayerSectorPosNode>(Bits().b(0).u(12, 1).u(12, 2).u(12, 3), previous);
	EXPECT_EQ(kept.consumed, 37);
	EXPECT_TRUE(kept.record.hasReferenceEntity);
	EXPECT_EQ(kept.record.referenceEntityId, 77);
	EXPECT_EQ(kept.record.referenceOffsetX, 5.0f);
	EXPECT_NEAR(kept.record.sectorOffsetY, 2 * 0.013186814f, 1e-6);
}

TEST(PositionNodes, CompressedRotationIsThirtyFiveBits)
{
	auto record = Golden<CEntityOrientationDataNode>(Bits().u(2, 3).u(11, 2047).u(11, 0).u(11, 1024));
	EXPECT_EQ(record.omittedComponent, 3u);
	EXPECT_EQ(record.component1, 2047u);
	EXPECT_EQ(record.component3, 1024u);
}

TEST(PositionNodes, ObjectOrientationKeepsTheFormItDoesNotSend)
{
	auto angles = Golden<CObjectOrientationDataNode>(Bits().b(1).s(20, 524287).s(20, -524287).s(20, 0));
	EXPECT_TRUE(angles.hasEulerAngles);
	// The largest 20-bit magnitude, 524287, stands for four pi, so an angle may cover two full
	// turns either way.
	EXPECT_FLOAT_EQ(angles.angleX, 12.566371f);
	EXPECT_FLOAT_EQ(angles.angleY, -12.566371f);

	auto rotation = Golden<CObjectOrientationDataNode>(Bits().b(0).u(2, 1).u(11, 5).u(11, 6).u(11, 7), angles);
	EXPECT_FALSE(rotation.hasEulerAngles);
	EXPECT_EQ(rotation.component2, 6u);
	// The angle came from the previous record: the rotation form writes its own components and
	// leaves the Euler fields alone.
	EXPECT_FLOAT_EQ(rotation.angleX, 12.566371f);
}

TEST(PositionNodes, ObjectSectorPositionBothResolutionsSpanTheSector)
{
	auto low = Golden<CObjectSectorPosNode>(Bits().b(0).u(12, 4095).u(12, 4095).u(12, 4095));
	// The top code of either width must name the same point, so 12 bits divide by 4095 and 20 bits
	// by 1048575. Sharing one divisor would shift objects when the resolution flag changes.
	auto high = Golden<CObjectSectorPosNode>(Bits().b(1).u(20, 1048575).u(20, 1048575).u(20, 1048575));
	for (const auto& record : { low, high })
	{
		EXPECT_NEAR(record.sectorOffsetX, 54.0f, 1e-3);
		EXPECT_NEAR(record.sectorOffsetY, 54.0f, 1e-3);
		EXPECT_NEAR(record.sectorOffsetZ, 69.0f, 1e-3);
	}
	EXPECT_TRUE(high.highResolution);
}

TEST(PositionNodes, PedHeadingsSpanPlusMinusTwoPi)
{
	// 0x7F is magnitude 127 with the sign clear, 0xFF the same magnitude with the sign set.
	auto record = Golden<CPedOrientationDataNode>(Bits().u(8, 0x7F).u(8, 0xFF));
	EXPECT_FLOAT_EQ(record.currentHeading, 6.2831855f);
	EXPECT_FLOAT_EQ(record.desiredHeading, -6.2831855f);
}

// A script may set a heading no field holds (a setter's NaN, infinity or
// 1e30): each takes the nearest code the field has, NaN that of 0.
TEST(PositionNodes, HeadingsNoFieldHoldsTakeTheNearestCode)
{
	const std::pair<float, uint32_t> cases[] = {
		{std::nanf(""), 0x00},
		{INFINITY, 0x7F},
		{-INFINITY, 0xFF},
		{1e30f, 0x7F},
		{-1e30f, 0xFF},
	};
	for (const auto& [heading, code] : cases)
	{
		CPedOrientationDataNode record{};
		record.currentHeading = heading;
		ky::BitBuffer out(size_t(64));
		EncodeNode(kNodeProgram<CPedOrientationDataNode>, &record, out);
		// The desired heading was left at 0 and adds the eight zero bits after the code under
		// test.
		EXPECT_EQ(Bits::Text(out.GetData(), out.GetCurrentBit()), Bits().u(8, code).u(8, 0).text()) << heading;
	}
}

TEST(PositionNodes, PedSectorPositionOptionalReference)
{
	CPedSectorPosMapNode previous;
	previous.referenceFlag = true;
	previous.hasReferenceEntity = true;
	previous.referenceEntityId = 9;

	auto kept = Decode<CPedSectorPosMapNode>(Bits().u(12, 10).u(12, 20).u(12, 30).b(0), previous);
	// 36 offset bits and a gate of 0. That gate leaves the earlier flag and id as they were.
	EXPECT_EQ(kept.consumed, 37);
	EXPECT_TRUE(kept.record.referenceFlag);
	EXPECT_EQ(kept.record.referenceEntityId, 9);

	// After the offsets come the outer gate, the reference flag and the reference gate, in that
	// order, then the id and its three offsets.
	Bits full = Bits().u(12, 0).u(12, 0).u(12, 0).b(1).b(0).b(1).u(13, 300).s(12, 2047).s(12, -1024).s(10, -511);
	EXPECT_EQ(full.size(), 36 + 3 + W13() + 34);
	auto reference = Golden<CPedSectorPosMapNode>(full);
	EXPECT_TRUE(reference.hasReferenceEntity);
	EXPECT_FALSE(reference.referenceFlag);
	EXPECT_EQ(reference.referenceEntityId, 300);
	EXPECT_NEAR(reference.referenceOffsetX, 16.0f, 1e-3);
	EXPECT_NEAR(reference.referenceOffsetZ, -4.0f, 1e-3);

	// Flag set, reference gate 0: stops after the two flags.
	auto flagOnly = Golden<CPedSectorPosMapNode>(Bits().u(12, 0).u(12, 0).u(12, 0).b(1).b(1).b(0), previous);
	EXPECT_TRUE(flagOnly.referenceFlag);
	EXPECT_FALSE(flagOnly.hasReferenceEntity);
	// The id outlives its own gate here, unlike in the player node, where a gate of 0 resets it.
	// Readers must test hasReferenceEntity before using the id.
	EXPECT_EQ(flagOnly.referenceEntityId, 9);
}

TEST(PositionNodes, GlobalFlagsCutShortKeepTheFlags)
{
	auto record = Golden<CGlobalFlagsDataNode>(Bits().u(8, 0xA5).u(5, 17));
	EXPECT_EQ(record.globalFlags, 0xA5u);
	EXPECT_EQ(record.globalSubValue, 17u);

	// The message ends 10 bits into the node: the 5-bit read fails.
	std::vector<uint8_t> bytes = Bits().zeros(6).u(8, 0xA5).u(2, 3).bytes();
	ky::BitBuffer buffer(bytes);
	buffer.SetCurrentBit(6);
	CGlobalFlagsDataNode cut{ 1, 9 };
	// Two bytes less the 6 skipped bits leave 10: the 8-bit read succeeds, the 5-bit read finds 2
	// bits and stores 0. It neither keeps the earlier 9 nor uses the two set bits that remain.
	DecodeNode(kNodeProgram<CGlobalFlagsDataNode>, &cut, buffer, nullptr);
	EXPECT_EQ(cut.globalFlags, 0xA5u);
	EXPECT_EQ(cut.globalSubValue, 0u);
}

TEST(PositionNodes, PhysicalGameStateByBuild)
{
	CPhysicalGameStateDataNode previous;
	previous.hasExtendedValue = true;
	previous.extendedValue = 1234;
	previous.extendedKind = 6;

	// Bits 1, 0, 1, 1, then kind 5; from 2060 a value gate, from 2545 a late flag.
	Bits bits = Bits().b(1).b(0).b(1).b(1).u(3, 5);
	if (Build() >= 2060)
	{
		bits.b(1).u(16, 0xBEEF);
	}
	if (Build() >= 2545)
	{
		bits.b(1);
	}
	auto record = Golden<CPhysicalGameStateDataNode>(bits, previous);
	EXPECT_TRUE(record.isVisible);
	EXPECT_FALSE(record.stateFlagB);
	EXPECT_TRUE(record.stateFlagC);
	EXPECT_EQ(record.extendedKind, 5u);
	// Below 2060 no value gate is on the wire, so the previous 1234 stays.
	EXPECT_EQ(record.extendedValue, Build() >= 2060 ? 0xBEEF : 1234);
	EXPECT_EQ(record.lateFlag, Build() >= 2545);

	// No extended state: the value survives, the kind becomes 0.
	Bits plain = Bits().b(0).b(0).b(0).b(0);
	if (Build() >= 2545)
	{
		plain.b(0);
	}
	auto noExtended = Golden<CPhysicalGameStateDataNode>(plain, previous);
	EXPECT_EQ(noExtended.extendedKind, 0u);
	// The value gate is not reached when the extended bit is 0, so both the gate's field and its
	// value survive while the kind is reset.
	EXPECT_TRUE(noExtended.hasExtendedValue);
	EXPECT_EQ(noExtended.extendedValue, 1234);
}
}
