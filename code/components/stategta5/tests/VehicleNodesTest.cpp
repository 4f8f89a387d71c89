/*
 * Checks how the vehicle nodes decode: creation, game state, appearance, damage, health and the
 * nodes particular to boats, planes, trains, helicopters and submarines. A test writes the fields
 * in wire order with Bits, decodes them over a default or filled previous record, and looks at
 * both the values and the length consumed. The length matters as much as the values, because one
 * misjudged optional field shifts whatever follows it. Some layouts depend on Build(), and ids on
 * W13(), so expected sizes are computed from them.
 */
#include "TestBits.h"

#include <cstring>

namespace
{
using namespace ky::sync;
using sync_test::Bits;
using sync_test::Build;
using sync_test::Decode;
using sync_test::Golden;
using sync_test::W13;

TEST(VehicleNodes, AutomobileCreationSummaryEndsTheNode)
{
	CAutomobileCreationDataNode previous;
	previous.detailFlags[3] = true;
	// A first bit of 1 is the whole node; the ten detail flags are not sent and keep their
	// previous values.
	auto summary = Golden<CAutomobileCreationDataNode>(Bits().b(1), previous);
	EXPECT_TRUE(summary.summaryFlag);
	EXPECT_TRUE(summary.detailFlags[3]);

	auto detail = Golden<CAutomobileCreationDataNode>(Bits().b(0).u(10, 0b1000000001));
	EXPECT_TRUE(detail.detailFlags[0]);
	EXPECT_FALSE(detail.detailFlags[1]);
	EXPECT_TRUE(detail.detailFlags[9]);
}

TEST(VehicleNodes, VehicleCreationPopulationFlagUpToSeven)
{
	struct Case
	{
		uint32_t populationType;
		bool hasFlag;
	};
	// 7 and 8 are the two sides of the limit: up to 7 a flag bit follows the 16-bit value, from 8
	// on it is left out and the record's flag must be false.
	for (const Case& c : { Case{ 7, true }, Case{ 8, false }, Case{ 3, true }, Case{ 0, true }, Case{ 15, false } })
	{
		Bits bits = Bits().u(32, 0xDEADBEEF).u(4, c.populationType).u(16, 4242);
		if (c.hasFlag)
		{
			bits.b(1);
		}
		bits.u(19, 1000).u(3, 2).u(32, 123456).b(1).b(0).b(1);
		// 32 + 4 + 16 + 19 + 3 + 32 + 3 = 109, and one more with the flag.
		EXPECT_EQ(bits.size(), c.hasFlag ? 110 : 109);
		auto record = Golden<CVehicleCreationDataNode>(bits);
		EXPECT_EQ(record.modelHash, 0xDEADBEEFu);
		EXPECT_EQ(record.populationType, c.populationType);
		EXPECT_EQ(record.populationFlag, c.hasFlag);
		EXPECT_EQ(record.value19, 1000u);
		EXPECT_EQ(record.creationTime, 123456u);
		EXPECT_TRUE(record.flagC);
	}
}

// The game state node's bits up to the non-default block, by build.
Bits GameStateHead(uint32_t radio)
{
	Bits bits;
	// The radio field gained a bit at build 2545. The second and fifth flags after it are set,
	// which the door test sees as a running engine and a handbrake.
	bits.u(Build() >= 2545 ? 7 : 6, radio);
	return bits.b(0).b(1).b(0).b(0).b(1).zeros(2);
}

// The bits after the door block. The mask is written just when lockedPlayers is true, since the
// reader expects 32 bits there only behind a set flag.
Bits GameStateTail(bool lights, bool owned, bool lockedPlayers, uint32_t lockedMask)
{
	Bits bits;
	bits.b(0).b(0).b(0);                    // steps 5 to 7
	bits.b(lights).b(0);                    // lights, high beams
	bits.u(3, 0).zeros(6).u(32, 0).u(3, 0).zeros(1);
	bits.b(owned).zeros(6);
	if (Build() >= 2699)
	{
		bits.zeros(2);
	}
	bits.b(lockedPlayers);
	if (lockedPlayers)
	{
		bits.u(32, lockedMask);
	}
	bits.zeros(1).b(0).zeros(2).b(0).zeros(2);
	if (Build() >= 2372)
	{
		bits.b(0).b(0).zeros(1).b(0);
	}
	return bits;
}

TEST(VehicleNodes, VehicleGameStateDoorBlock)
{
	CVehicleGameStateDataNode previous;
	previous.doorPositions[1] = 9;
	previous.lockedPlayers = 0x55;

	Bits block = Bits().b(0).u(8, 200).b(1).b(0).zeros(1);      // headlights colour, siren
	// The last 7-bit field is the open-door mask, with doors 0 and 6 set. A 4-bit position follows
	// for an open door alone, so 5 goes to door 0 and 15 to door 6, with nothing sent for the five
	// between.
	block.b(1).u(5, 3).u(7, 0).u(7, 0).u(7, 0b1000001).u(4, 5).u(4, 15).u(8, 0);
	block.b(0).zeros(2).b(1).zeros(3).b(0);
	Bits bits = GameStateHead(100).b(0).append(block).append(GameStateTail(true, true, false, 0));
	auto record = Golden<CVehicleGameStateDataNode>(bits, previous);
	// Below build 2545 the six-bit field keeps the low bits of 100, which is 36.
	EXPECT_EQ(record.radioStation, Build() >= 2545 ? 100u : 100u & 63);
	EXPECT_TRUE(record.isEngineOn);
	EXPECT_FALSE(record.isEngineStarting);
	EXPECT_TRUE(record.handbrake);
	EXPECT_EQ(record.defaultHeadlights, 0u);
	EXPECT_EQ(record.headlightsColour, 200u);
	EXPECT_TRUE(record.sirenOn);
	EXPECT_EQ(record.lockStatus, 3u);
	EXPECT_EQ(record.doorsOpen, 0b1000001u);
	EXPECT_EQ(record.doorPositions[0], 5u);
	// Door 1 is closed, so no position was sent and the old 9 stays.
	EXPECT_EQ(record.doorPositions[1], 9u);
	EXPECT_EQ(record.doorPositions[6], 15u);
	EXPECT_TRUE(record.extraFlag);
	EXPECT_TRUE(record.lightsOn);
	EXPECT_TRUE(record.hasBeenOwnedByPlayer);
	EXPECT_FALSE(record.hasLockedPlayers);
	// With the flag at 0 the old mask stays in the record, so it means something only together
	// with hasLockedPlayers.
	EXPECT_EQ(record.lockedPlayers, 0x55u);
	for (uint16_t seat : record.occupants)
	{
		EXPECT_EQ(seat, 0);
	}
}

TEST(VehicleNodes, VehicleGameStateDefaultBlockKeepsDoorPositions)
{
	CVehicleGameStateDataNode previous;
	previous.doorPositions[2] = 7;
	previous.sirenOn = true;
	previous.lockStatus = 4;
	previous.doorsOpen = 4;
	previous.occupants[0] = 12;

	// The 1 after the head says the whole block is at its defaults and is not sent. Siren, lock
	// status and open doors are then reset, while door positions are left alone.
	Bits bits = GameStateHead(5).b(1).append(GameStateTail(false, false, true, 0xF0F0));
	auto record = Decode<CVehicleGameStateDataNode>(bits, previous);
	EXPECT_EQ(record.consumed, bits.size());
	EXPECT_EQ(record.record.defaultHeadlights, 1u);
	EXPECT_FALSE(record.record.sirenOn);
	EXPECT_EQ(record.record.lockStatus, 0u);
	EXPECT_EQ(record.record.doorsOpen, 0u);
	EXPECT_EQ(record.record.doorPositions[2], 7u);
	// Occupants are not among these bits, so decoding must not wipe them.
	EXPECT_EQ(record.record.occupants[0], 12);
	EXPECT_TRUE(record.record.hasLockedPlayers);
	EXPECT_EQ(record.record.lockedPlayers, 0xF0F0u);
}

TEST(VehicleNodes, VehicleScriptStatePopulationTypeOffsetByBuild)
{
	// The lead counts the pair gate as its last bit, so zeros(lead - 1) stops just before that
	// gate. From build 3095 on the lead is 36.
	int lead = 33 + (Build() >= 2060) + (Build() >= 2944) + (Build() >= 3095);
	Bits plain = Bits().zeros(lead - 1).b(0).u(4, 15);
	auto record = Golden<CVehicleScriptGameStateDataNode>(plain);
	EXPECT_EQ(record.populationType, 15u);

	Bits withPair = Bits().zeros(lead - 1).b(1).s(8, -5).s(8, 7).u(4, 7);
	auto paired = Decode<CVehicleScriptGameStateDataNode>(withPair);
	// A set gate puts two signed bytes ahead of the population type, moving it by 16 bits. Missing
	// them would take the type from the pair.
	EXPECT_EQ(paired.consumed, lead + 16 + 4);
	EXPECT_EQ(paired.record.populationType, 7u);
}

TEST(VehicleNodes, SteeringSpansMinusOneToOne)
{
	// 511 is the largest magnitude in ten bits with a sign, and dividing by it makes both ends
	// exact.
	EXPECT_NEAR(Golden<CVehicleSteeringDataNode>(Bits().s(10, -511)).steeringAngle, -1.0f, 1e-6);
	EXPECT_NEAR(Golden<CVehicleSteeringDataNode>(Bits().s(10, 511)).steeringAngle, 1.0f, 1e-6);
}

Bits AppearanceColours()
{
	return Bits().u(8, 1).u(8, 2).u(8, 3).u(8, 4).u(8, 5).u(8, 6);
}

TEST(VehicleNodes, AppearanceDefaultsWhenBlocksAreAbsent)
{
	CVehicleAppearanceDataNode previous;
	previous.customPrimaryR = 10;
	previous.customSecondaryB = 20;

	// Every optional block absent; the plate is sent as spaces.
	Bits bits = AppearanceColours().b(0).b(0).u(8, 0).b(0).u(2, 0).b(0).b(0).b(1);
	for (int i = 0; i < 8; ++i)
	{
		bits.u(7, ' ');
	}
	bits.u(32, 3).u(32, 0x1234).b(0);
	auto record = Golden<CVehicleAppearanceDataNode>(bits, previous);
	EXPECT_EQ(record.primaryColour, 1u);
	EXPECT_EQ(record.dashboardColour, 6u);
	// Absent blocks do not all mean zero: dirt level becomes 1, the liveries and window tint -1
	// and the tyre smoke white.
	EXPECT_EQ(record.dirtLevel, 1u);
	EXPECT_EQ(record.extras, 0u);
	EXPECT_EQ(record.livery, -1);
	EXPECT_EQ(record.roofLivery, -1);
	EXPECT_EQ(record.windowTint, -1);
	EXPECT_EQ(record.tyreSmokeR, 255u);
	EXPECT_EQ(record.tyreSmokeB, 255u);
	EXPECT_STREQ(reinterpret_cast<const char*>(record.plateText), "        ");
	// The custom colours are an exception and keep their previous values when their gates are 0.
	EXPECT_EQ(record.customPrimaryR, 10u);
	EXPECT_EQ(record.customSecondaryB, 20u);
	EXPECT_EQ(record.plateTextIndex, 3u);
	EXPECT_EQ(record.hornType, 0x1234u);

	// The plate gate 0 writes eight spaces too.
	Bits noPlate = AppearanceColours().b(0).b(0).u(8, 0).b(0).u(2, 0).b(0).b(0).b(0).u(32, 0).u(32, 0).b(0);
	auto spaces = Decode<CVehicleAppearanceDataNode>(noPlate);
	EXPECT_EQ(spaces.consumed, noPlate.size());
	EXPECT_STREQ(reinterpret_cast<const char*>(spaces.record.plateText), "        ");
}

TEST(VehicleNodes, AppearanceModificationBlockAndTail)
{
	Bits bits = AppearanceColours().b(1).u(8, 11).u(8, 12).u(8, 13).b(0).u(8, 0);
	// The block's gate, dirt level 9 and the extras mask, then a gated livery of 4 and a roof
	// livery gate of 0, which gives -1.
	bits.b(1).u(5, 9).u(16, 0x8001).b(1).u(5, 4).b(0);
	bits.u(2, 1);
	for (int i = 0; i < 13; ++i)
	{
		// Thirteen gated 32-bit values, 429 bits in all. The kit value and wheel type checked
		// below come after them, so they are right only if all of these were consumed.
		bits.b(1).u(32, 0);
	}
	bits.b(0).u(8, 33).u(4, 7).b(0).b(1).zeros(1);
	bits.b(1).u(8, 2).b(1).u(8, 10).u(8, 20).u(8, 30);
	// Eight characters of 7 bits each, with a zero in second place.
	bits.b(1).u(7, 'A').u(7, 0).u(7, 'B').u(7, 'C').u(7, 'D').u(7, 'E').u(7, 'F').u(7, 'G');
	bits.u(32, 1).u(32, 2).b(1).b(1).zeros(4);
	auto record = Decode<CVehicleAppearanceDataNode>(bits);
	EXPECT_EQ(record.consumed, bits.size());
	EXPECT_TRUE(record.record.isPrimaryColourCustom);
	EXPECT_EQ(record.record.customPrimaryB, 13u);
	EXPECT_EQ(record.record.dirtLevel, 9u);
	EXPECT_EQ(record.record.extras, 0x8001u);
	EXPECT_EQ(record.record.livery, 4);
	EXPECT_EQ(record.record.roofLivery, -1);
	EXPECT_EQ(record.record.kitValue, 33u);
	EXPECT_EQ(record.record.wheelType, 7u);
	EXPECT_TRUE(record.record.modFlag);
	EXPECT_EQ(record.record.windowTint, 2);
	EXPECT_EQ(record.record.tyreSmokeG, 20u);
	// A zero character ends the text early for a string reader.
	EXPECT_STREQ(reinterpret_cast<const char*>(record.record.plateText), "A");
	// Characters after the zero are still stored at their own index, and index 8 holds the
	// terminator, so the buffer needs nine bytes.
	EXPECT_EQ(record.record.plateText[2], 'B');
	EXPECT_EQ(record.record.plateText[8], 0);

	// The tail's second bit 0 consumes nothing more.
	Bits shortTail = AppearanceColours().b(0).b(0).u(8, 0).b(0).u(2, 0).b(0).b(0).b(0).u(32, 0).u(32, 0).b(1).b(0);
	EXPECT_EQ(Decode<CVehicleAppearanceDataNode>(shortTail).consumed, shortTail.size());
}

TEST(VehicleNodes, DamageStatusWindowsAndExactHundred)
{
	CVehicleDamageStatusDataNode previous;
	previous.windowBroken[3] = true;
	previous.hasBrokenWindows = true;

	// The second bit opens six bytes of bullet damage; the last of the three closing zeros is the
	// window gate.
	Bits bits = Bits().b(0).b(1).u(8, 0).u(8, 0).u(8, 0).u(8, 0).u(8, 0).u(8, 0).b(0).b(0).b(0);
	bits.b(1);
	// Eight damage values: exactly 100.0 carries no byte, others one.
	bits.s(10, 511).s(10, 1).u(8, 0).s(10, 511).s(10, 511).s(10, 511).s(10, 511).s(10, 511).s(10, 511);
	bits.b(0);
	auto record = Decode<CVehicleDamageStatusDataNode>(bits, previous);
	EXPECT_EQ(record.consumed, bits.size());
	EXPECT_TRUE(record.record.bulletDamaged);
	// A window gate of 0 clears the flag and all eight entries, so the window broken in the
	// previous record does not linger.
	EXPECT_FALSE(record.record.hasBrokenWindows);
	for (bool broken : record.record.windowBroken)
	{
		EXPECT_FALSE(broken);
	}

	// The first window is the mask's highest bit: 0b00010001 read from the top has ones at places
	// 3 and 7.
	auto windows = Golden<CVehicleDamageStatusDataNode>(Bits().b(0).b(0).b(0).b(0).b(1).u(8, 0b00010001).b(0).b(0));
	EXPECT_TRUE(windows.hasBrokenWindows);
	EXPECT_TRUE(windows.windowBroken[3]);
	EXPECT_TRUE(windows.windowBroken[7]);
	EXPECT_FALSE(windows.windowBroken[0]);
}

TEST(VehicleNodes, HealthGatesAndTyres)
{
	CVehicleHealthDataNode previous;
	for (int i = 0; i < 16; ++i)
	{
		previous.tyreStatus[i] = 1;
	}

	// Engine and tank defaults; three tyres; health and body sent.
	Bits bits = Bits().zeros(2).b(0).b(0).b(0).b(1).u(4, 3);
	for (int tyre = 0; tyre < 3; ++tyre)
	{
		if (Build() >= 2060)
		{
			bits.b(0);
		}
		// After the optional bit come two flags: 0, 0 gives status 0, the first set gives 1 and
		// the second gives 2.
		bits.b(tyre == 1).b(tyre == 2).zeros(2);
	}
	// Here a gate of 0 means the value is sent, the opposite of the engine and tank gates, where 1
	// does. The body value 0x40000 is the sign bit of 19 with no magnitude, so it reads as 0.
	bits.b(0).s(19, -5).b(0).u(19, 0x40000).b(0).u(4, 0).u(4, 0).b(0);
	auto decoded = Decode<CVehicleHealthDataNode>(bits, previous);
	EXPECT_EQ(decoded.consumed, bits.size());
	const auto& record = decoded.record;
	EXPECT_EQ(record.engineHealth, 1000);
	EXPECT_EQ(record.petrolTankHealth, 1000);
	EXPECT_FALSE(record.tyresFine);
	EXPECT_EQ(record.tyreStatus[0], 0);
	EXPECT_EQ(record.tyreStatus[1], 1);
	EXPECT_EQ(record.tyreStatus[2], 2);
	// The count was 3, so the fourth tyre and those after it keep their previous status.
	EXPECT_EQ(record.tyreStatus[3], 1);
	EXPECT_EQ(record.health, -5);
	EXPECT_EQ(record.bodyHealth, 0);

	// Values sent for engine and tank; tyres fine; health and body default.
	Bits fine = Bits().zeros(2).b(1).b(1).s(19, 850).s(19, -262143).b(1).b(1).b(1).b(1).b(0).u(4, 0).u(4, 0).b(0);
	auto fineRecord = Golden<CVehicleHealthDataNode>(fine, previous);
	EXPECT_EQ(fineRecord.engineHealth, 850);
	// The lowest value 19 bits can hold: a sign and 18 bits of magnitude.
	EXPECT_EQ(fineRecord.petrolTankHealth, -262143);
	EXPECT_TRUE(fineRecord.tyresFine);
	EXPECT_EQ(fineRecord.tyreStatus[0], 1);
	EXPECT_EQ(fineRecord.health, 1000);
	EXPECT_EQ(fineRecord.bodyHealth, 1000);
}

TEST(VehicleNodes, BoatAnchorAndWreck)
{
	// 0x2000 is the sign bit of the 14-bit field alone, so the value must come out as 0.
	Bits anchored = Bits().b(1).u(2, 2).zeros(3).u(14, 0x2000).b(1).b(1);
	auto decoded = Decode<CBoatGameStateDataNode>(anchored);
	EXPECT_EQ(decoded.consumed, anchored.size());
	const auto& record = decoded.record;
	EXPECT_TRUE(record.isAnchoredAndFrozen);
	EXPECT_EQ(record.wreckedAction, 2u);
	EXPECT_EQ(record.wreckValue, 0.0f);
	// The last flag works in reverse: 1 above ended the node, 0 here brings a 16-bit value that
	// has to be consumed.
	auto withValue = Decode<CBoatGameStateDataNode>(Bits().b(0).u(2, 0).zeros(3).s(14, 8191).b(1).b(0).s(16, 5));
	EXPECT_EQ(withValue.consumed, 1 + 2 + 3 + 14 + 2 + 16);
	EXPECT_NEAR(withValue.record.wreckValue, 1.0f, 1e-4);
}

TEST(VehicleNodes, PlaneGameStateLockOnAndMask)
{
	CPlaneGameStateDataNode previous{ 1, 99, 2, 4000 };
	// F1 = 1 with an empty mask; lock-on sent; value12 absent.
	Bits bits = Bits().u(3, 5).b(1).b(0).b(0).b(0).s(7, 0).b(0).b(0).u(13, 0);
	bits.b(1).zeros(2).u(13, 5000).u(2, 3).b(0).zeros(4);
	EXPECT_EQ(bits.size(), 3 + 4 + 7 + 2 + W13() + 3 + W13() + 2 + 1 + 4);
	auto decoded = Decode<CPlaneGameStateDataNode>(bits, previous);
	EXPECT_EQ(decoded.consumed, bits.size());
	const auto& record = decoded.record;
	EXPECT_EQ(record.landingGearState, 5u);
	EXPECT_EQ(record.lockOnTargetId, 5000);
	EXPECT_EQ(record.lockOnState, 3u);
	// The gate was 0, so the previous 4000 is reset and not kept.
	EXPECT_EQ(record.planeValue12, 0u);

	// Without the first flag there is no mask at all, and a lock-on gate of 0 sends neither target
	// nor state, both of which must fall to 0.
	Bits cleared = Bits().u(3, 0).b(0).b(0).b(0).b(0).s(7, 0).b(0).b(0).b(0).zeros(2).b(1).u(12, 321).zeros(4);
	auto clearedRecord = Golden<CPlaneGameStateDataNode>(cleared, previous);
	EXPECT_EQ(clearedRecord.lockOnTargetId, 0);
	EXPECT_EQ(clearedRecord.lockOnState, 0u);
	EXPECT_EQ(clearedRecord.planeValue12, 321u);
}

TEST(VehicleNodes, PlaneControlNozzleClearedWithoutGate)
{
	CPlaneControlDataNode previous{ 0.5f };
	// The last bit is the nozzle gate. At 0 it resets the position, so the previous 0.5 must not
	// survive.
	auto cleared = Golden<CPlaneControlDataNode>(Bits().zeros(32).zeros(1).b(0).b(0), previous);
	EXPECT_EQ(cleared.nozzlePosition, 0.0f);
	auto full = Golden<CPlaneControlDataNode>(Bits().zeros(32).zeros(1).b(0).b(1).u(8, 255));
	EXPECT_NEAR(full.nozzlePosition, 1.0f, 1e-6);
}

TEST(VehicleNodes, TrainLengthByBuild)
{
	Bits bits = Bits().u(13, 100).u(13, 200).u(13, 300).s(32, -2147483647).u(8, 1).u(8, 4).u(8, 3).s(8, 127).u(3, 6);
	bits.b(1).b(0).b(1).b(0).b(1).b(0);
	if (Build() >= 2372)
	{
		// Three flags sit before the final one from build 2372 on. On older builds they are not
		// read and trainFlag6 stays false.
		bits.b(1).b(1).b(1);
	}
	bits.b(1);
	// 113 bits with 13-bit ids, 116 with the three later flags, and three more for each of the
	// three ids when they are 16 bits wide.
	EXPECT_EQ(bits.size(), (Build() >= 2372 ? 116 : 113) + 3 * (W13() - 13));
	auto record = Golden<CTrainGameStateDataNode>(bits);
	EXPECT_EQ(record.engineCarriageId, 100u);
	EXPECT_EQ(record.nextCarriageId, 200u);
	EXPECT_EQ(record.linkedCarriageId, 300u);
	// The 32-bit magnitude 2147483647 maps to 1000, and the 8-bit 127 below maps to 30.
	EXPECT_NEAR(record.signedValue, -1000.0f, 1e-3);
	EXPECT_EQ(record.carriageIndex, 4u);
	EXPECT_NEAR(record.smallSignedValue, 30.0f, 1e-4);
	EXPECT_TRUE(record.isEngine);
	EXPECT_EQ(record.trainFlag6, Build() >= 2372);
	EXPECT_TRUE(record.trainFlag9);
}

TEST(VehicleNodes, HeliHealthKeepsDamageValuesWithoutGate)
{
	CHeliHealthDataNode previous;
	previous.bodyHealth = 700;
	auto record = Golden<CHeliHealthDataNode>(Bits().u(17, 1000).u(17, 999).b(1).b(0).b(0).s(11, 1023).s(11, -1023).s(11, 0).b(1), previous);
	EXPECT_EQ(record.mainRotorHealth, 1000u);
	EXPECT_TRUE(record.isTailBoomBroken);
	// No body health was sent, so the previous 700 is kept and not reset to a default.
	EXPECT_EQ(record.bodyHealth, 700u);
	EXPECT_NEAR(record.mainRotorDamageScale, 100.0f, 1e-4);
	EXPECT_NEAR(record.rearRotorDamageScale, -100.0f, 1e-4);
	EXPECT_TRUE(record.disableExplodeFromBodyDamage);
}

TEST(VehicleNodes, HeliControlThrottleAndMinimalLength)
{
	// Four bytes and five single bits: with the landing gear and thruster gates at 0 this is the
	// shortest form, 37 bits.
	Bits bits = Bits().s(8, 127).s(8, -127).s(8, 0).u(8, 255).b(1).b(0).b(0).b(1).b(0);
	EXPECT_EQ(bits.size(), 37);
	auto record = Golden<CHeliControlDataNode>(bits);
	EXPECT_NEAR(record.yawControl, 1.0f, 1e-6);
	EXPECT_NEAR(record.pitchControl, -1.0f, 1e-6);
	// The throttle is unsigned and runs from 0 to 2, so 255 is 2.0, while the signed controls end
	// at 1.
	EXPECT_NEAR(record.throttleControl, 2.0f, 1e-6);
	EXPECT_TRUE(record.isEngineOff);
	EXPECT_TRUE(record.controlFlagA);

	// Both optional parts present: three bits of gear state after the second flag, then two signed
	// 9-bit thruster values after the next gate. The second of these is the throttle, -255 / 255 =
	// -1.
	auto full = Golden<CHeliControlDataNode>(Bits().s(8, 0).s(8, 0).s(8, 0).u(8, 0).b(0).b(1).u(3, 4).b(1).s(9, 255).s(9, -255).b(0).b(0));
	EXPECT_EQ(full.throttleControl, 0.0f);
	EXPECT_EQ(full.landingGearState, 4u);
	EXPECT_NEAR(full.thrusterThrottle, -1.0f, 1e-6);
}

TEST(VehicleNodes, BoatAndSubmarineReencode)
{
	// A final 0 ends the node at once, with no second flag and no 16-bit value.
	auto boat = Golden<CBoatGameStateDataNode>(Bits().b(1).u(2, 3).zeros(3).s(14, -8191).b(0));
	EXPECT_TRUE(boat.isAnchoredAndFrozen);
	EXPECT_EQ(boat.wreckedAction, 3u);
	EXPECT_NEAR(boat.wreckValue, -1.0f, 1e-4);

	// The submarine's three control values are read and dropped: 24 bits.
	EXPECT_EQ(Decode<CSubmarineControlDataNode>(Bits().s(8, 5).s(8, -5).s(8, 127)).consumed, 24);
	// The record holds none of the three values, so zeros are what a write from it can give back.
	Golden<CSubmarineControlDataNode>(Bits().zeros(24));
}
}
