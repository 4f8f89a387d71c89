// The rdr3 node layouts on golden vectors written field by field: each is
// decoded, its wire size checked and, where the record carries every bit,
// encoded again to the same bits. The boat node's build test runs in
// processes at builds 1354 and 1355 as well as the default.

#include "staterdr3/src/sync/Rdr3NodePrograms.h"
#include "Rdr3Shapes.h"
#include "Rdr3TreeWalk.h"
#include "TestBits.h"

#include <algorithm>

namespace
{
using namespace ky::sync;
using sync_test::Bits;
using sync_test::Decode;
using sync_test::Golden;

constexpr float kTwoPi = 6.2831855f;

TEST(Rdr3Layouts, NearProjectileSitsInTheMiddleSectorWithACoarsePosition)
{
	// The first bit selects the short form, which carries no sector at all: the decoder fills in
	// 512, 512, 0 itself. The raw 100 becomes 100 * 17 / 65535, about 0.026.
	Bits bits = Bits().b(1).zeros(1).u(16, 65535).u(16, 100).u(10, 1023);
	auto node = Golden<rdr3::CWorldProjectileDataNode>(bits);
	EXPECT_EQ(node.sectorX, 512u);
	EXPECT_EQ(node.sectorY, 512u);
	EXPECT_EQ(node.sectorZ, 0u);
	EXPECT_FLOAT_EQ(node.positionX, 17.0f);
	EXPECT_FLOAT_EQ(node.positionY, 100.0f * (17.0f / 65535.0f));
	EXPECT_FLOAT_EQ(node.positionZ, 8.0f);
}

TEST(Rdr3Layouts, FarProjectileCarriesItsSectorAndAFinePosition)
{
	// With the first bit clear, the sector is sent and each coordinate takes 20 bits, so 1048575
	// is the full sector size: 54 across and 69 in height.
	Bits bits = Bits().b(0).u(10, 100).u(10, 200).u(6, 5).u(20, 1048575).u(20, 0).u(20, 1048575);
	auto node = Golden<rdr3::CWorldProjectileDataNode>(bits);
	EXPECT_EQ(node.sectorX, 100u);
	EXPECT_EQ(node.sectorY, 200u);
	EXPECT_EQ(node.sectorZ, 5u);
	EXPECT_FLOAT_EQ(node.positionX, 54.0f);
	EXPECT_FLOAT_EQ(node.positionY, 0.0f);
	EXPECT_FLOAT_EQ(node.positionZ, 69.0f);
}

TEST(Rdr3Layouts, PropSetWithoutALinkEndsWithTheLinkDefaults)
{
	Bits bits = Bits().u(32, 0xABCD1234).b(0).b(1).u(4, 9).s(31, 1 << 29).s(31, -(1 << 20)).u(3, 5).b(1).b(0);
	// The record starts with stale link and position values. The body has no link and sits at the
	// origin, so the decoder must overwrite them with defaults and not just skip those fields.
	rdr3::CPropSetCreationDataNode start;
	start.objectId = 77;
	start.linkValue = 5;
	start.hasLinkSub = true;
	start.positionX = 3;
	auto node = Golden<rdr3::CPropSetCreationDataNode>(bits, start);
	EXPECT_EQ(node.hash, 0xABCD1234u);
	EXPECT_EQ(node.shortValue, 0);
	EXPECT_TRUE(node.atOrigin);
	EXPECT_EQ(node.positionX, 0.0f);
	EXPECT_EQ(node.positionZ, 0.0f);
	EXPECT_EQ(node.value4, 9);
	// Signed 31-bit fields are divided by 2^30 - 1: 2^29 is about half, so the angle is close to
	// pi, and -(2^20) is about -1/1024 of 1200, so the distance is near -1.17.
	EXPECT_FLOAT_EQ(node.angle, float(1 << 29) / float((1u << 30) - 1) * kTwoPi);
	EXPECT_FLOAT_EQ(node.distance, -float(1 << 20) / float((1u << 30) - 1) * 1200.0f);
	EXPECT_EQ(node.value3, 5);
	EXPECT_TRUE(node.flag);
	EXPECT_FALSE(node.hasLink);
	EXPECT_EQ(node.objectId, 0);
	EXPECT_EQ(node.linkValue, 0u);
	EXPECT_FALSE(node.hasLinkSub);
	// The default is 255, a value outside the four bits the wire field has, so it can't be
	// confused with one that was sent.
	EXPECT_EQ(node.linkSub, 255);
}

TEST(Rdr3Layouts, LinkedPropSetReadsItsPositionAndLink)
{
	// The full form: the flag before the 16-bit value is set, the origin flag is clear so three
	// coordinates follow, and the final link flag brings the object id, the link value and its
	// optional 4-bit part.
	Bits bits = Bits()
					.u(32, 7)
					.b(1)
					.u(16, 0xFFFF)
					.b(0)
					.s(31, (1 << 30) - 1)
					.s(31, 0)
					.u(31, 0x7FFFFFFF)
					.u(4, 0)
					.s(31, 0)
					.s(31, 0)
					.u(3, 0)
					.b(0)
					.b(1)
					.u(13, 4321)
					.u(32, 0xFEED)
					.b(1)
					.u(4, 11);
	auto node = Golden<rdr3::CPropSetCreationDataNode>(bits);
	// The sixteen bits are read as signed, so 0xFFFF is -1.
	EXPECT_EQ(node.shortValue, -1);
	EXPECT_FLOAT_EQ(node.positionX, 27648.0f);
	EXPECT_FLOAT_EQ(node.positionY, 0.0f);
	// The height is unsigned: the 31-bit maximum spans about 4416 units, which is 64 sectors of
	// 69, and the shift by -1700 leaves about 2716.
	EXPECT_FLOAT_EQ(node.positionZ, float(0x7FFFFFFF) * 2.0563602e-06f - 1700.0f);
	EXPECT_EQ(node.objectId, 4321);
	EXPECT_EQ(node.linkValue, 0xFEEDu);
	EXPECT_TRUE(node.hasLinkSub);
	EXPECT_EQ(node.linkSub, 11);
}

TEST(Rdr3Layouts, BoatSkipsOneBitMoreFromBuild1355)
{
	// The expected layout depends on the build of the running process: six skipped bits before
	// 1355, seven from there on. One bit off would misread the value 127 that is checked below as
	// 1.0.
	bool later = sync_test::Build() >= 1355;
	Bits bits = Bits().b(0).u(2, 0).zeros(6).zeros(later ? 1 : 0).b(0).b(0).b(1).s(8, 127).b(1);
	auto node = Golden<rdr3::CBoatGameStateDataNode>(bits);
	EXPECT_FALSE(node.positionsFlag);
	EXPECT_FLOAT_EQ(node.unitValue, 1.0f);
	EXPECT_TRUE(node.unitValueFlag);
}

TEST(Rdr3Layouts, BoatDropsItsPositionsAndOptionalValues)
{
	int extra = sync_test::Build() >= 1355 ? 1 : 0;
	Bits bits = Bits()
					.b(1)
					.zeros(6 * 19)
					.u(2, 3)
					.zeros(6 + extra)
					.b(1)
					.b(0)
					.s(16, -100)
					.b(1)
					.u(4, 15)
					.u(2, 3)
					.zeros(2)
					.b(0);
	rdr3::CBoatGameStateDataNode start;
	start.unitValue = 0.5f;
	start.unitValueFlag = true;
	// Uses Decode because dropped fields such as -100 and 15 can't be reproduced from the record,
	// so encoding again wouldn't give the same bits. The consumed count still proves that each one
	// was skipped at its full width.
	auto decoded = Decode<rdr3::CBoatGameStateDataNode>(bits, start);
	EXPECT_EQ(decoded.consumed, bits.size());
	EXPECT_TRUE(decoded.record.positionsFlag);
	// The last bit says that the value is absent, so the 0.5 and the true from the start record
	// must be cleared.
	EXPECT_EQ(decoded.record.unitValue, 0.0f);
	EXPECT_FALSE(decoded.record.unitValueFlag);
}

TEST(Rdr3Layouts, VehicleCreationCarriesTheModelFirstAndPedCreationThePopulationType)
{
	auto vehicle = Golden<rdr3::CVehicleCreationDataNode>(Bits().u(32, 0xC0FFEE).u(4, 9));
	EXPECT_EQ(vehicle.modelHash, 0xC0FFEEu);
	EXPECT_EQ(vehicle.popType, 9u);
	// The same two numbers in the opposite order: here the 4-bit population type comes first. Read
	// in the vehicle's order, both fields would come out wrong.
	auto ped = Golden<rdr3::CPedCreationInfoDataNode>(Bits().u(4, 9).u(32, 0xC0FFEE));
	EXPECT_EQ(ped.modelHash, 0xC0FFEEu);
	EXPECT_EQ(ped.popType, 9u);
	auto player = Golden<rdr3::CPlayerModelDataNode>(Bits().u(32, 0xBEEF));
	EXPECT_EQ(player.modelHash, 0xBEEFu);
}

// Fills the fields that a camera mode may leave untouched. Mode 7 isn't produced by any of the
// three cases below, and 11 and 22 tell a kept position from a kept offset.
rdr3::CPlayerCameraStateDataNode CameraWithEverySet()
{
	rdr3::CPlayerCameraStateDataNode camera;
	camera.mode = 7;
	camera.positionX = camera.positionY = camera.positionZ = 11.0f;
	camera.offsetX = camera.offsetY = camera.offsetZ = 22.0f;
	return camera;
}

TEST(Rdr3Layouts, FollowCameraReadsOnlyTheAngles)
{
	// Two clear flags mean mode 0, where neither position nor offset is sent; the start values 11
	// and 22 have to survive. The signed 10-bit limits map to a full turn each way.
	Bits bits = Bits().b(0).b(0).zeros(1).s(10, 511).s(10, -511);
	auto camera = Golden<rdr3::CPlayerCameraStateDataNode>(bits, CameraWithEverySet());
	EXPECT_EQ(camera.mode, 0u);
	EXPECT_FLOAT_EQ(camera.angleX, kTwoPi);
	EXPECT_FLOAT_EQ(camera.angleZ, -kTwoPi);
	EXPECT_EQ(camera.positionX, 11.0f);
	EXPECT_EQ(camera.offsetZ, 22.0f);
}

TEST(Rdr3Layouts, FreeCameraSetsItsPositionAndLeavesTheOffset)
{
	// A first bit of 1 means mode 1, and no second flag follows, just one skipped bit. x and y are
	// signed with 262143 as 27648, while the height is unsigned with 524287 as 4416 before the
	// 1700 is taken off.
	Bits bits = Bits().b(1).zeros(1).s(19, 262143).s(19, -262143).u(19, 524287).s(10, 0).s(10, 0);
	auto camera = Golden<rdr3::CPlayerCameraStateDataNode>(bits, CameraWithEverySet());
	EXPECT_EQ(camera.mode, 1u);
	EXPECT_FLOAT_EQ(camera.positionX, 27648.0f);
	EXPECT_FLOAT_EQ(camera.positionY, -27648.0f);
	EXPECT_FLOAT_EQ(camera.positionZ, 4416.0f - 1700.0f);
	EXPECT_EQ(camera.offsetX, 22.0f);
}

TEST(Rdr3Layouts, OffsetCameraSetsItsOffsetAndLeavesThePosition)
{
	// 0 then 1 means mode 2. Its three fields are all signed and scaled to 16000, and z gets no
	// shift by 1700 because this is an offset, not a map position.
	Bits bits = Bits().b(0).b(1).zeros(1).s(19, 262143).s(19, 0).s(19, -262143).s(10, 0).s(10, 0);
	auto camera = Golden<rdr3::CPlayerCameraStateDataNode>(bits, CameraWithEverySet());
	EXPECT_EQ(camera.mode, 2u);
	EXPECT_FLOAT_EQ(camera.offsetX, 16000.0f);
	EXPECT_FLOAT_EQ(camera.offsetY, 0.0f);
	EXPECT_FLOAT_EQ(camera.offsetZ, -16000.0f);
	EXPECT_EQ(camera.positionX, 11.0f);
}

TEST(Rdr3Layouts, HerdPositionHasThreeScaledValuesAfterADroppedField)
{
	// Nineteen bits are dropped, then a flag says whether the values follow after three more
	// skipped bits.
	auto herd = Golden<rdr3::CHerdPositionNode>(Bits().zeros(19).b(1).zeros(3).u(6, 63).u(10, 1023).u(6, 63));
	EXPECT_FLOAT_EQ(herd.values[0], 5.0f);
	EXPECT_FLOAT_EQ(herd.values[1], 300.0f);
	EXPECT_FLOAT_EQ(herd.values[2], 20.0f);
	rdr3::CHerdPositionNode start;
	start.values[1] = 4;
	// With the flag clear the body ends at 20 bits, and the values are reset to zero instead of
	// keeping the 4 from the start record.
	auto empty = Golden<rdr3::CHerdPositionNode>(Bits().zeros(19).b(0), start);
	EXPECT_EQ(empty.values[1], 0.0f);
}

TEST(Rdr3Layouts, DoorCreationHasAMapPositionAndADroppedWord)
{
	// The signed minimum used here, -(2^30 - 1), mirrors the maximum exactly and gives -27648. The
	// last 32 bits are read past and not stored.
	auto door = Golden<rdr3::CDoorCreationDataNode>(Bits().s(31, -((1 << 30) - 1)).s(31, 0).u(31, 0).u(32, 0));
	EXPECT_FLOAT_EQ(door.positionX, -27648.0f);
	EXPECT_EQ(door.positionY, 0.0f);
	EXPECT_FLOAT_EQ(door.positionZ, -1700.0f);
}

TEST(Rdr3Layouts, PhysicalGameStateReadsThreeFlagsAndAnOptionalValue)
{
	// Three plain flags, then a presence bit that brings the 3-bit value 5.
	auto state = Golden<rdr3::CPhysicalGameStateDataNode>(Bits().b(1).b(0).b(1).b(1).u(3, 5));
	EXPECT_TRUE(state.flag1);
	EXPECT_FALSE(state.flag2);
	EXPECT_TRUE(state.flag3);
	EXPECT_EQ(state.value, 5u);
	rdr3::CPhysicalGameStateDataNode start;
	start.flag1 = start.flag2 = start.flag3 = start.hasValue = true;
	start.value = 3;
	// Decodes from no bits at all, over a record in which everything is set: each field must come
	// out cleared, not left as it was. Golden isn't used because encoding again would write bits
	// that the empty input never had.
	auto ended = Decode<rdr3::CPhysicalGameStateDataNode>(Bits(), start).record;
	EXPECT_FALSE(ended.flag1 || ended.flag2 || ended.flag3 || ended.hasValue);
	EXPECT_EQ(ended.value, 0u) << "a node whose bits end early reads zeros";
}

TEST(Rdr3Layouts, SteeringAndHeadingsAreSignedFractions)
{
	// Signed fractions are divided by the largest positive value: -511 / 511 = -1 for steering,
	// and 127 / 127 times a full turn for a heading.
	EXPECT_FLOAT_EQ(Golden<rdr3::CVehicleSteeringDataNode>(Bits().s(10, -511)).steeringAngle, -1.0f);
	auto heading = Golden<rdr3::CPedHeadingDataNode>(Bits().s(8, 127).s(8, -127));
	EXPECT_FLOAT_EQ(heading.currentHeading, kTwoPi);
	EXPECT_FLOAT_EQ(heading.desiredHeading, -kTwoPi);
}

TEST(Rdr3Layouts, SharedClassesKeepTheGta5Readers)
{
	// Compares addresses, not contents: the rdr3 object sector has to share the very same program
	// as the common sector node, so a change to one is a change to the other.
	EXPECT_EQ(kNodeProgram<rdr3::CObjectSectorDataNode>.data(), kNodeProgram<CSectorDataNode>.data());
	// These three classes have no program, so nothing is decoded into their records.
	EXPECT_FALSE(HasNodeProgram<rdr3::CVehicleGameStateDataNode>());
	EXPECT_FALSE(HasNodeProgram<rdr3::CGlobalFlagsDataNode>());
	EXPECT_FALSE(HasNodeProgram<rdr3::CPhysicalAttachDataNode>());
}

TEST(Rdr3Layouts, VehicleGameStateNeverChangesWhateverTheClientSends)
{
	constexpr int kAutomobile = 1;
	std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(kAutomobile);
	sync_test::Model model(sync_test::Rdr3TreeShape(kAutomobile), true);
	// 400 set bits would turn almost any decoded field non-zero, so the zeros below show that the
	// payload never reached the record.
	Bits ones;
	for (int i = 0; i < 400; ++i)
	{
		ones.b(1);
	}
	auto payload = [&](const std::string& name, int) { return name == "CVehicleGameStateDataNode" ? &ones : nullptr; };
	Bits body = model.ClientBody(2, 0, payload);
	SyncParseState state{ ky::BitBuffer(body.bytes()), 1, nullptr, 1, 2 };
	tree->Parse(state);
	const CVehicleGameStateDataNode* held = tree->GetVehicleGameState();
	// The slot must still answer with a record, even though its node is not decoded; the ASSERT
	// also keeps the reads below from using a null pointer.
	ASSERT_NE(held, nullptr);
	EXPECT_EQ(held->radioStation, 0u);
	EXPECT_FALSE(held->isEngineOn);
	EXPECT_EQ(held->lockStatus, 0u);
	EXPECT_EQ(held->playerOccupantMask, 0u);
	EXPECT_TRUE(std::all_of(std::begin(held->occupants), std::end(held->occupants), [](uint16_t id) { return id == 0; }));
}
}
