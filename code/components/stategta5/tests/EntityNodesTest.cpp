/*
 * Builds sync node messages bit by bit, decodes them and compares the resulting records with
 * expected values. Most tests hand a bit string to Decode or Golden, often with a starting record,
 * so that the checks can tell fields a parse overwrites from fields it leaves alone. Results are
 * frequently chained: the record from one parse becomes the start of the next, as when an attached
 * entity detaches. Decode also reports how many bits were consumed, which is compared with the
 * size of the message built. Several layouts grow with Build(), so messages and expectations
 * branch on the same build numbers.
 */
#include "TestBits.h"

namespace
{
using namespace ky::sync;
using sync_test::Bits;
using sync_test::Build;
using sync_test::Decode;
using sync_test::Golden;
using sync_test::W13;

TEST(EntityNodes, DoorCreationReadsTheModelHashAndTheLateAngleByBuild)
{
	CDoorCreationDataNode previous;
	// Non-zero starting values separate the two cases: below 3258 the node has no angle block and
	// 1.5 and 77 survive, while from 3258 the gate resets both to 0.
	previous.lateAngle = 1.5f;
	previous.lateValue32 = 77;

	// F = 1: no trailing bit. From 3258 a 0 gate clears the angle block.
	Bits bits = Bits().u(32, 0x12345678).s(19, 1000).s(19, -1000).u(19, 0).b(1);
	if (Build() >= 3258)
	{
		bits.b(0);
	}
	auto decoded = Decode<CDoorCreationDataNode>(bits, previous);
	EXPECT_EQ(decoded.consumed, bits.size());
	// X and Y are signed 19-bit steps of 0.10546915, so 1000 gives about 105.47 and the largest
	// step, 262143, about 27648.
	EXPECT_NEAR(decoded.record.positionX, 1000 * 0.10546915f, 1e-3);
	EXPECT_NEAR(decoded.record.positionY, -1000 * 0.10546915f, 1e-3);
	// Z uses an unsigned scale with its own range: 0 is the floor of -1700, and 524287, the
	// largest 19-bit value, is the ceiling of 2716 checked further down.
	EXPECT_FLOAT_EQ(decoded.record.positionZ, -1700.0f);
	EXPECT_EQ(decoded.record.lateAngle, Build() >= 3258 ? 0.0f : 1.5f);
	EXPECT_EQ(decoded.record.lateValue32, Build() >= 3258 ? 0u : 77u);

	// F = 0 adds one bit; the angle block when sent.
	Bits withAngle = Bits().u(32, 0).s(19, 0).s(19, 0).u(19, 524287).b(0);
	if (Build() >= 3258)
	{
		withAngle.b(1).u(8, 255).u(32, 9);
	}
	withAngle.zeros(1);
	auto angled = Golden<CDoorCreationDataNode>(withAngle);
	EXPECT_NEAR(angled.positionZ, 2716.0f, 0.01);
	if (Build() >= 3258)
	{
		EXPECT_NEAR(angled.lateAngle, 3.14159f, 1e-4);
		EXPECT_EQ(angled.lateValue32, 9u);
	}
}

// Gives the shortest ending of an object creation node: two 0 gates and one plain bit, plus a
// third 0 gate from 2944, so 3 or 4 bits. The long ending, with the gated values present, is
// written out by hand in the kind 2 case.
Bits ObjectCreationTail()
{
	Bits bits = Bits().b(0).b(0).zeros(1);
	if (Build() >= 2944)
	{
		bits.b(0);
	}
	return bits;
}

TEST(EntityNodes, ObjectCreationKinds)
{
	// Kind 1: a created object with its model hash.
	auto created = Golden<CObjectCreationDataNode>(Bits().u(5, 1).u(32, 0xCAFEF00D).b(1).b(0).zeros(1).append(ObjectCreationTail()));
	EXPECT_EQ(created.creationKind, 1u);
	EXPECT_EQ(created.modelHash, 0xCAFEF00Du);
	EXPECT_TRUE(created.objectFlag);

	// Kind 0 afterwards: the map-object block; the model hash stays.
	Bits map = Bits().u(5, 0).s(31, 0).s(31, -1).u(31, 0).u(7, 0b0100110).u(5, 21).b(1).append(ObjectCreationTail());
	auto mapObject = Golden<CObjectCreationDataNode>(map, created);
	EXPECT_EQ(mapObject.modelHash, 0xCAFEF00Du);
	EXPECT_FLOAT_EQ(mapObject.mapObject.mapPositionZ, -1700.0f);
	// One step of the signed 31-bit scale is 27648 / 2^30, about 0.0000257, which is why -1 lands
	// just below zero.
	EXPECT_NEAR(mapObject.mapObject.mapPositionY, -2.5749207e-05f, 1e-9);
	EXPECT_FALSE(mapObject.mapObject.mapFlag1);
	EXPECT_TRUE(mapObject.mapObject.mapFlag2);
	EXPECT_TRUE(mapObject.mapObject.mapFlag5);
	EXPECT_TRUE(mapObject.mapObject.mapFlag6);
	EXPECT_EQ(mapObject.mapObject.mapValue, 21);
	EXPECT_TRUE(mapObject.mapObject.noExtraBlock);

	// Kind 2 with the extra block and the tail's optional values.
	Bits extra = Bits().u(5, 2).s(31, 0).s(31, 0).u(31, 2147483647).u(7, 0).b(0);
	extra.u(10, 0).u(19, 0).u(19, 0).u(19, 0).u(9, 0).u(9, 0).u(9, 0);
	extra.b(1).u(13, 0).b(1).u(16, 0).zeros(1);
	if (Build() >= 2944)
	{
		extra.b(1).u(32, 0).u(32, 0).u(32, 0).zeros(1);
	}
	auto extraRecord = Decode<CObjectCreationDataNode>(extra);
	EXPECT_EQ(extraRecord.consumed, extra.size());
	EXPECT_NEAR(extraRecord.record.mapObject.mapPositionZ, 2716.0f, 0.01);
	EXPECT_FALSE(extraRecord.record.mapObject.noExtraBlock);
}

TEST(EntityNodes, PickupPlacementFirstBitKeepsThePosition)
{
	CPickupPlacementCreationDataNode previous{ 1, 2, 3 };
	// The 19-bit value after the first bit is bait: a parse that went on would change the position
	// and consume more than 1 bit.
	auto kept = Decode<CPickupPlacementCreationDataNode>(Bits().b(1).s(19, 5), previous);
	EXPECT_EQ(kept.consumed, 1);
	EXPECT_EQ(kept.record.positionY, 2.0f);
	auto placed = Golden<CPickupPlacementCreationDataNode>(Bits().b(0).s(19, 10).s(19, 20).u(19, 30));
	EXPECT_NEAR(placed.positionX, 10 * 0.10546915f, 1e-5);
}

TEST(EntityNodes, EntityScriptStateAndInfo)
{
	auto state = Golden<CEntityScriptGameStateDataNode>(Bits().b(0).b(1).zeros(1));
	EXPECT_FALSE(state.usesCollision);
	EXPECT_TRUE(state.isPositionFrozen);

	CEntityScriptInfoDataNode previous{ 0x1111, 0x2222 };
	// A 0 gate clears the hash alone. The second word keeps its old 0x2222, so it means nothing
	// while the hash is 0.
	auto cleared = Golden<CEntityScriptInfoDataNode>(Bits().b(0), previous);
	EXPECT_EQ(cleared.scriptHash, 0u);
	EXPECT_EQ(cleared.scriptSecondWord, 0x2222u);

	// Shortest form with a script: after the two words, the first 0 gate leaves out a 32-bit
	// value, the second leaves out 7 bits ahead of a 32-bit value that is present either way, and
	// the third picks a 3-bit ending.
	auto info = Golden<CEntityScriptInfoDataNode>(Bits().b(1).u(32, 0xABCD).u(32, 5).b(0).b(0).u(32, 0).b(0).u(3, 0));
	EXPECT_EQ(info.scriptHash, 0xABCDu);
	EXPECT_EQ(info.scriptSecondWord, 5u);
	// All three gates are 1: 33 is a gate with its 32 bits, 8 a gate with 7 bits, 32 the value
	// present in both forms, and 17 a gate with a 16-bit ending in place of the 3-bit one. That
	// makes 155 bits.
	auto longer = Decode<CEntityScriptInfoDataNode>(Bits().b(1).u(32, 1).u(32, 2).b(1).u(32, 0).b(1).u(7, 0).u(32, 0).b(1).u(16, 0));
	EXPECT_EQ(longer.consumed, 1 + 64 + 33 + 8 + 32 + 17);
}

TEST(EntityNodes, PhysicalAttachKeepsOffsetsButResetsRotation)
{
	// Attached with offset, rotation, parent offset and attachment points.
	Bits full = Bits().b(1).u(13, 4000).b(1).s(15, 16383).s(15, -16383).s(15, 0).b(1).s(16, 32767).s(16, 0).s(16, 0).s(16, -32767);
	full.b(1).s(15, 16383).s(15, 0).s(15, 0).b(1).u(8, 7).u(8, 255).u(19, 0x82).b(1).u(5, 31).u(5, 0).b(1);
	auto attached = Golden<CPhysicalAttachDataNode>(full);
	EXPECT_TRUE(attached.isAttached);
	EXPECT_EQ(attached.attachedToId, 4000);
	EXPECT_NEAR(attached.offsetX, 40.0f, 1e-3);
	EXPECT_NEAR(attached.offsetY, -40.0f, 1e-3);
	EXPECT_NEAR(attached.orientationX, 40.0f, 1e-3);
	EXPECT_NEAR(attached.orientationW, -40.0f, 1e-3);
	EXPECT_NEAR(attached.parentOffsetX, 4.0f, 1e-4);
	EXPECT_EQ(attached.otherAttachPoint, 7);
	EXPECT_EQ(attached.attachPoint, 255);
	EXPECT_EQ(attached.attachOptions, 0x82u);
	EXPECT_NEAR(attached.attachFactorA, 1.0f, 1e-5);

	// Without offset, rotation or points: offset kept, identity rotation, 0xFFFF point.
	Bits bare = Bits().b(1).u(13, 12).b(0).b(0).b(0).b(0).u(19, 0).b(0).u(5, 0).u(5, 0).b(0);
	// A field written as u(13, ...) takes W13() bits, so sizes are worked out from that. The 4 is
	// the gates for offset, rotation, parent offset and points; the 12 is one bit, two 5-bit
	// factors and a last bit.
	EXPECT_EQ(bare.size(), 1 + W13() + 4 + 19 + 12);
	auto second = Golden<CPhysicalAttachDataNode>(bare, attached);
	EXPECT_NEAR(second.offsetX, 40.0f, 1e-3);
	EXPECT_EQ(second.orientationX, 0.0f);
	EXPECT_EQ(second.orientationW, 1.0f);
	// The missing points block resets only this one of the two points; otherAttachPoint still
	// holds the 7 of the earlier parse.
	EXPECT_EQ(second.attachPoint, 0xFFFF);
	EXPECT_EQ(second.otherAttachPoint, 7);

	// Detached: one bit, everything else as it was.
	CPhysicalAttachDataNode withCleared = attached;
	// Set by hand so that the parse has something to clear. It is the one field besides isAttached
	// that a detach changes; attachedToId still says 4000 afterwards, so the id counts only while
	// isAttached is true.
	withCleared.clearedOnDetach = true;
	auto detached = Golden<CPhysicalAttachDataNode>(Bits().b(0), withCleared);
	EXPECT_FALSE(detached.isAttached);
	EXPECT_FALSE(detached.clearedOnDetach);
	EXPECT_EQ(detached.attachedToId, 4000);
}

TEST(EntityNodes, DoorNodes)
{
	// The first bit picks the form: 1 sends a signed 8-bit ratio, where -127 / 127 gives -1, and 0
	// sends three flags instead and leaves the ratio as it was.
	auto ratio = Golden<CDoorMovementDataNode>(Bits().b(1).s(8, -127));
	EXPECT_NEAR(ratio.openRatio, -1.0f, 1e-6);
	auto flags = Golden<CDoorMovementDataNode>(Bits().b(0).b(1).b(0).b(1), ratio);
	EXPECT_TRUE(flags.autoFlagA);
	EXPECT_TRUE(flags.autoFlagC);
	EXPECT_NEAR(flags.openRatio, -1.0f, 1e-6);

	CDoorScriptInfoDataNode previous{ 0x99, 0x42 };
	// A 0 gate keeps the hash here, unlike CEntityScriptInfoDataNode, where the same bit clears
	// it.
	auto kept = Decode<CDoorScriptInfoDataNode>(Bits().b(0), previous);
	EXPECT_EQ(kept.record.scriptHash, 0x99u);
	// After the gate come the short script info layout, then a 32-bit door value and one more bit.
	// Reading 0xFEED correctly shows that the script part ended at the right bit.
	auto info = Golden<CDoorScriptInfoDataNode>(Bits().b(1).u(32, 0x5151).u(32, 0).b(0).b(0).u(32, 0).b(0).u(3, 0).u(32, 0xFEED).zeros(1));
	EXPECT_EQ(info.scriptHash, 0x5151u);
	EXPECT_EQ(info.doorValue32, 0xFEEDu);

	auto state = Golden<CDoorScriptGameStateDataNode>(Bits().u(3, 6).b(0).b(0).b(0).b(1));
	EXPECT_EQ(state.doorState, 6u);
	EXPECT_TRUE(state.doorFlag);
}

TEST(EntityNodes, ObjectGameStateSkipsTheBlockPayload)
{
	// A 200-bit block payload is passed over unread.
	Bits block = Bits().b(1).u(10, 513).u(8, 200).zeros(200).b(1).u(32, 0xA0A0A0A0);
	if (Build() >= 2060)
	{
		block.b(1).u(8, 17).u(8, 0).u(8, 0);
	}
	block.b(1).b(0).b(1).b(0).b(1);
	auto decoded = Decode<CObjectGameStateDataNode>(block);
	EXPECT_EQ(decoded.consumed, block.size());
	EXPECT_TRUE(decoded.record.hasStateBlock);
	EXPECT_EQ(decoded.record.stateBlockType, 513);
	EXPECT_EQ(decoded.record.stateBlockBits, 200);
	EXPECT_EQ(decoded.record.objectValue32, 0xA0A0A0A0u);
	EXPECT_TRUE(decoded.record.objectFlagA);
	EXPECT_TRUE(decoded.record.objectFlagE);

	// No block: the bits count drops to 0, the type stays.
	Bits none = Bits().b(0).b(0);
	if (Build() >= 2060)
	{
		none.b(0);
	}
	none.zeros(5);
	auto plain = Golden<CObjectGameStateDataNode>(none, decoded.record);
	EXPECT_EQ(plain.stateBlockBits, 0);
	// The 513 is left over from the previous record, so the type has meaning only when the bit
	// count is not 0.
	EXPECT_EQ(plain.stateBlockType, 513);
}

// Gives the ped game state up to the vehicle gate. The weapon hash, and from 3258 the 3 bits after
// it, exist only when the weapon gate is 1. On build 3258 that makes 27 bits without a weapon and
// 62 with one; a wrong width here would shift the vehicle fields that the test is about.
Bits PedGameStateHead(bool weapon, uint32_t weaponHash)
{
	Bits bits = Bits().zeros(6);
	if (Build() >= 2060)
	{
		// Each comparison counts as 1 when true, so the run is 2 bits from 2060, 3 from 2189 and 4
		// from 2372.
		bits.zeros(2 + (Build() >= 2189) + (Build() >= 2372));
	}
	bits.u(1, 0).u(2, 0).b(weapon);
	if (weapon)
	{
		bits.u(32, weaponHash);
		if (Build() >= 3258)
		{
			bits.u(3, 0);
		}
	}
	if (Build() >= 2060)
	{
		bits.zeros(1);
	}
	return bits.zeros(5).b(0).u(4, 0).u(2, 0);
}

// Gives the 7 bits after the vehicle part; the third is the flashlight bit.
Bits PedGameStateTail(bool flashlight)
{
	return Bits().b(0).b(0).b(flashlight).b(0).b(0).zeros(2);
}

TEST(EntityNodes, PedGameStateVehicleAndSeat)
{
	struct Case
	{
		const char* name;
		Bits vehicle;
		int32_t vehicleId, vehicleSeat, lastVehicleId;
	};
	// The fresh record is expected to hold -1 in the vehicle ids and the seat, which stands for
	// none since 0 could be sent as a value.
	CPedGameStateDataNode fresh;
	CPedGameStateDataNode inVehicle;
	inVehicle.vehicleId = 37;
	inVehicle.vehicleSeat = 2;

	// A ped counts as inside only when both the vehicle gate and the seat gate are 1. With the
	// seat gate at 0 the sent id 37 goes to lastVehicleId and the current id and seat become -1.
	// With no vehicle sent, the id moves over from the starting record, and a start without a
	// vehicle leaves the last one at -1.
	for (auto [start, c] : { std::pair{ fresh, Case{ "seated", Bits().b(1).u(13, 37).b(1).u(5, 3), 37, 3, -1 } },
			 std::pair{ fresh, Case{ "no seat", Bits().b(1).u(13, 37).b(0), -1, -1, 37 } },
			 std::pair{ inVehicle, Case{ "left", Bits().b(0), -1, -1, 37 } },
			 std::pair{ fresh, Case{ "fresh, none", Bits().b(0), -1, -1, -1 } } })
	{
		Bits bits = PedGameStateHead(true, 0x1234).append(c.vehicle).append(PedGameStateTail(true));
		auto decoded = Decode<CPedGameStateDataNode>(bits, start);
		EXPECT_EQ(decoded.consumed, bits.size()) << c.name;
		EXPECT_EQ(decoded.record.vehicleId, c.vehicleId) << c.name;
		EXPECT_EQ(decoded.record.vehicleSeat, c.vehicleSeat) << c.name;
		EXPECT_EQ(decoded.record.lastVehicleId, c.lastVehicleId) << c.name;
		EXPECT_EQ(decoded.record.currentWeaponHash, 0x1234u);
		EXPECT_TRUE(decoded.record.isFlashlightOn);
		EXPECT_EQ(decoded.record.appliedVehicleId, -1) << "never written by a parse";
	}

	// A second "no vehicle" parse leaves the last vehicle where it was.
	Bits left = PedGameStateHead(false, 0).b(0).append(PedGameStateTail(false));
	// The inner parse moves 37 to lastVehicleId and sets vehicleId to -1. The outer one must not
	// move that -1 over the 37.
	CPedGameStateDataNode after = Golden<CPedGameStateDataNode>(left, Decode<CPedGameStateDataNode>(left, inVehicle).record);
	EXPECT_EQ(after.lastVehicleId, 37);
	EXPECT_EQ(after.currentWeaponHash, 0u);
}

TEST(EntityNodes, PedHealthDefaultsAndClears)
{
	// P = 0 on a fresh record: maximum 200; M = 1: health equals it.
	Bits bits = Bits().b(1).b(0).b(1);
	if (Build() >= 2060)
	{
		bits.b(1).b(0);
	}
	bits.b(0).u(32, 0xF00D).zeros(1).u(2, 0).b(0);
	auto decoded = Decode<CPedHealthDataNode>(bits, CPedHealthDataNode{ 0, 0, 50, 0, 99 });
	EXPECT_EQ(decoded.consumed, bits.size());
	EXPECT_EQ(decoded.record.maxHealth, 200u);
	EXPECT_EQ(decoded.record.health, 200u);
	EXPECT_EQ(decoded.record.armour, 0u);
	EXPECT_EQ(decoded.record.sourceOfDamageId, 0u);
	EXPECT_EQ(decoded.record.causeOfDeath, 0xF00Du);

	// The gates do not share one sense. M and the armour gate send a value on 0, while P and the
	// damage source gate send one on 1. So M = 0 and P = 1 send maximum 300, then health 150 with
	// two more bits, and a 0 gate sends armour 75.
	Bits full = Bits().b(0).b(1).u(13, 300).u(13, 150).zeros(2).b(0).u(13, 75);
	if (Build() >= 2060)
	{
		full.b(1).b(0);
	}
	full.b(1).u(13, 812).u(32, 0).zeros(1).u(2, 0).b(0);
	auto record = Golden<CPedHealthDataNode>(full);
	EXPECT_EQ(record.maxHealth, 300u);
	EXPECT_EQ(record.health, 150u);
	EXPECT_EQ(record.armour, 75u);
	EXPECT_EQ(record.sourceOfDamageId, 812u);
}

TEST(EntityNodes, PedMovementGroupShortForm)
{
	CPedMovementGroupDataNode previous{ true, true, true };
	// The 1 after the 32-bit value ends the node at 33 bits and clears the flags, which is why the
	// starting record has them all true.
	auto cleared = Golden<CPedMovementGroupDataNode>(Bits().u(32, 0).b(1), previous);
	EXPECT_FALSE(cleared.isStealthy);
	EXPECT_FALSE(cleared.isRagdolling);
	// With that bit at 0 another 46 bits follow, the three flags among them.
	auto flags = Golden<CPedMovementGroupDataNode>(Bits().u(32, 0).b(0).u(3, 0).u(5, 0).u(32, 0).zeros(1).b(0).b(1).b(1).zeros(2));
	EXPECT_FALSE(flags.isStealthy);
	EXPECT_TRUE(flags.isStrafing);
	EXPECT_TRUE(flags.isRagdolling);
}

TEST(EntityNodes, PedTaskTreeEmptySlotsByBuild)
{
	// The task type that marks an unused slot depends on the build, so no slot may be compared
	// with a fixed number.
	uint32_t empty = Build() >= 2060 ? 531 : 530;
	// No command and an empty slot mask: the command and stage take fixed values rather than 0.
	auto noTask = Golden<CPedTaskTreeDataNode>(Bits().b(0).u(8, 0));
	EXPECT_EQ(noTask.scriptCommand, 0x811e343cu);
	EXPECT_EQ(noTask.scriptTaskStage, 3u);
	for (const auto& task : noTask.tasks)
	{
		EXPECT_EQ(task.taskType, empty);
	}

	// The lowest mask bit is slot 0, so 0b00000100 announces slot 2 alone. A slot in the mask adds
	// 22 bits (10 + 1 + 3 + 3 + 5), and slots left out get the empty type.
	Bits bits = Bits().b(1).u(32, 0x42).u(3, 1).u(8, 0b00000100).u(10, 1000).b(1).u(3, 2).u(3, 3).u(5, 31);
	EXPECT_EQ(Bits().b(1).u(32, 0x42).u(3, 1).u(8, 0).size(), 44);
	auto record = Golden<CPedTaskTreeDataNode>(bits, noTask);
	EXPECT_EQ(record.scriptCommand, 0x42u);
	EXPECT_EQ(record.tasks[2].taskType, 1000u);
	EXPECT_TRUE(record.tasks[2].taskFlag);
	EXPECT_EQ(record.tasks[2].taskAux3, 31u);
	EXPECT_EQ(record.tasks[1].taskType, empty);
}

TEST(EntityNodes, PedCreationOptionalBlocks)
{
	CPedCreationDataNode previous;
	previous.linkedObjectId = 5;
	previous.linkedIndex = 6;
	previous.optionalIndex = 4;

	Bits bare = Bits().b(1).b(0).u(4, 7).u(32, 0xBEEF).u(16, 99).b(0).u(32, 1).b(0).b(1).b(0).u(13, 8000).b(1);
	// 104 bits hold with 13-bit ids. The one id in this form adds W13() - 13 when ids are wider,
	// so 16-bit ids give 107.
	EXPECT_EQ(bare.size(), 104 + (W13() - 13));
	auto record = Golden<CPedCreationDataNode>(bare, previous);
	EXPECT_TRUE(record.flagA);
	EXPECT_EQ(record.populationType, 7u);
	EXPECT_EQ(record.modelHash, 0xBEEFu);
	EXPECT_EQ(record.linkedObjectId, 0);
	EXPECT_EQ(record.linkedIndex, 0u);
	// An absent index becomes -1 rather than 0 because 0 is an index that can be sent, as the full
	// form below does. The linked id and index, by contrast, fall back to 0.
	EXPECT_EQ(record.optionalIndex, -1);
	EXPECT_EQ(record.otherObjectId, 8000u);
	EXPECT_TRUE(record.flagC);

	Bits full = Bits().b(0).b(1).u(4, 2).u(32, 1).u(16, 2).b(1).u(32, 3).u(13, 700).u(5, 9).b(1).u(32, 11).b(0).b(1).u(5, 0).u(13, 1).b(0);
	// The optional parts add 18, 32 and 5 bits to the bare 104. Two ids are present now, so the
	// width correction counts twice.
	EXPECT_EQ(full.size(), 159 + 2 * (W13() - 13));
	auto linked = Golden<CPedCreationDataNode>(full);
	EXPECT_EQ(linked.linkedObjectId, 700);
	EXPECT_EQ(linked.linkedIndex, 9u);
	EXPECT_EQ(linked.optionalValue32, 11u);
	EXPECT_EQ(linked.optionalIndex, 0);
}

TEST(EntityNodes, PedAttachDetachKeepsFields)
{
	// Again extreme values: 16383 becomes 45 here, -32767 becomes -1.01 in the rotation, and 127
	// in an 8-bit angle becomes a full turn of 6.28319.
	Bits bits = Bits().b(1).u(13, 321).b(1).b(1).s(15, 16383).s(15, 0).s(15, -16383).b(1).s(16, 0).s(16, 0).s(16, -32767).s(16, 32767);
	bits.u(8, 3).u(17, 0x1FFFF).b(1).s(8, 127).s(8, -127);
	auto attached = Golden<CPedAttachDataNode>(bits);
	EXPECT_EQ(attached.attachedToId, 321);
	EXPECT_TRUE(attached.attachFlagA);
	EXPECT_NEAR(attached.offsetX, 45.0f, 1e-4);
	EXPECT_NEAR(attached.orientationZ, -1.01f, 1e-5);
	EXPECT_EQ(attached.attachOptions, 0x1FFFFu);
	EXPECT_NEAR(attached.angle1, 6.28319f, 1e-4);

	auto detached = Golden<CPedAttachDataNode>(Bits().b(0), attached);
	EXPECT_FALSE(detached.isAttached);
	EXPECT_EQ(detached.attachedToId, 321);
	EXPECT_NEAR(detached.offsetX, 45.0f, 1e-4);

	Bits plain = Bits().b(1).u(13, 1).b(0).b(0).b(0).u(8, 0).u(17, 0).b(0);
	auto bare = Golden<CPedAttachDataNode>(plain, attached);
	// Still attached but with the offset gate at 0: this node resets the offset to 0, where
	// CPhysicalAttachDataNode keeps the old one.
	EXPECT_EQ(bare.offsetX, 0.0f);
	EXPECT_EQ(bare.orientationW, 1.0f);
	EXPECT_NEAR(bare.angle1, 6.28319f, 1e-4) << "angles kept without their gate";
}

TEST(EntityNodes, LargeNodesReadTheirLeadingField)
{
	EXPECT_EQ(Golden<CPedScriptGameStateDataNode>(Bits().u(4, 9)).populationType, 9u);
	EXPECT_EQ(Golden<CPlayerAppearanceDataNode>(Bits().u(32, 0x705E)).modelHash, 0x705Eu);
	// A 2-bit script state at the end of the message stores 0.
	std::vector<uint8_t> bytes = Bits().zeros(6).u(2, 3).bytes();
	ky::BitBuffer buffer(bytes);
	// Starting at bit 6 of an 8-bit buffer leaves 2 bits for a 4-bit read. The failed read must
	// give 0, not the 3 held by those two bits and not the previous 5.
	buffer.SetCurrentBit(6);
	CPedScriptGameStateDataNode cut{ 5 };
	DecodeNode(kNodeProgram<CPedScriptGameStateDataNode>, &cut, buffer, nullptr);
	EXPECT_EQ(cut.populationType, 0u);
}

// A player game state with every gate 0, from the top.
Bits PlayerGameState(uint32_t team)
{
	// The team has 6 bits, so callers must stay within 0 to 63.
	Bits bits = Bits().u(3, 0).zeros(1).u(6, team);
	// One bit from 2699 on, a full 8 bits before; a wrong choice shifts everything after it.
	Build() >= 2699 ? bits.b(0) : bits.u(8, 0);
	bits.b(1);                                // default air drag
	bits.b(0);                                // default maxima
	bits.zeros(2).u(2, 0).b(0).zeros(10);
	bits.b(0).zeros(1).b(0).b(0);
	bits.zeros(2).b(0);
	if (Build() >= 2060)
	{
		bits.zeros(1);
	}
	bits.b(0);
	bits.b(0).zeros(1);
	// The single 1 in this run is the bit that playerFlagC is checked against.
	bits.zeros(5).b(1).b(0).zeros(24);
	if (Build() >= 2060)
	{
		bits.zeros(1 + (Build() >= 2189));
	}
	bits.b(0).b(0).b(0);
	bits.b(0);                                // no voice proximity
	bits.u(19, 0).b(1).b(0);                  // invincible
	bits.b(0);
	bits.b(0).zeros(1).b(0).b(0).u(3, 0).u(4, 0).zeros(2);
	// Two 8-bit defence modifiers: 255 is the top of the scale, 2.0, and 0 is 0.0.
	bits.u(8, 255).u(8, 0);
	bits.b(0).u(13, 0).zeros(4).b(0).u(8, 0);
	bits.b(1).u(10, 1023);                    // weapon damage modifier
	bits.b(0);                                // default melee modifier
	bits.b(0).b(1).zeros(2).b(0);             // super jump
	if (Build() >= 2060)
	{
		bits.b(0);
	}
	return bits;
}

TEST(EntityNodes, PlayerGameStateFieldsAndDefaults)
{
	Bits bits = PlayerGameState(42);
	auto record = Golden<CPlayerGameStateDataNode>(bits);
	EXPECT_EQ(record.team, 42u);
	EXPECT_EQ(record.airDragMultiplier, 1.0f);
	EXPECT_EQ(record.playerMaxHealth, 100u);
	EXPECT_EQ(record.playerMaxArmour, 100u);
	EXPECT_TRUE(record.playerFlagC);
	EXPECT_TRUE(record.isInvincible);
	EXPECT_NEAR(record.weaponDefenseModifier, 2.0f, 1e-6);
	EXPECT_EQ(record.weaponDefenseModifier2, 0.0f);
	EXPECT_NEAR(record.weaponDamageModifier, 10.0f, 1e-4);
	EXPECT_EQ(record.meleeWeaponDamageModifier, 1.0f);
	EXPECT_TRUE(record.isSuperJumpEnabled);

	// A node that ends after the team: the multiplier read fails to 0, the
	// other gates read 0 and give their defaults.
	auto cut = Decode<CPlayerGameStateDataNode>(Bits().u(3, 0).zeros(1).u(6, 7));
	EXPECT_EQ(cut.record.team, 7u);
	// The air drag gate works the other way round from the later ones: 1 means default. A gate
	// read past the end gives 0, which asks for a sent value, and that read gives 0 too.
	EXPECT_EQ(cut.record.airDragMultiplier, 0.0f);
	EXPECT_EQ(cut.record.playerMaxHealth, 100u);
	EXPECT_EQ(cut.record.weaponDamageModifier, 1.0f);
	EXPECT_EQ(cut.record.meleeWeaponDamageModifier, 1.0f);
}

TEST(EntityNodes, PlayerCameraKeepsTheOtherModesFields)
{
	// The mode is a prefix code: 1 is mode 1, 01 is mode 2 and 00 is mode 0. Position values are
	// present only in the first two.
	auto free = Golden<CPlayerCameraDataNode>(Bits().b(1).zeros(1).s(19, 100).s(19, -100).u(19, 0).s(10, 511).s(10, -511));
	EXPECT_EQ(free.cameraMode, 1u);
	EXPECT_NEAR(free.freeCamPosX, 100 * 0.10546915f, 1e-4);
	EXPECT_NEAR(free.cameraRotX, 511 * 0.012295862f, 1e-5);

	auto offset = Golden<CPlayerCameraDataNode>(Bits().b(0).b(1).zeros(1).s(19, 1).s(19, 2).s(19, 262143).s(10, 0).s(10, 0), free);
	EXPECT_EQ(offset.cameraMode, 2u);
	// The camera offset has a smaller range than the free position: 262143 is 16000 here and about
	// 27648 there.
	EXPECT_NEAR(offset.cameraOffsetZ, 16000.0f, 0.01);
	EXPECT_NEAR(offset.freeCamPosX, 100 * 0.10546915f, 1e-4);

	auto atPlayer = Golden<CPlayerCameraDataNode>(Bits().b(0).b(0).zeros(1).s(10, 0).s(10, 0), offset);
	EXPECT_EQ(atPlayer.cameraMode, 0u);
}

TEST(EntityNodes, PlayerWantedPursuitMovesToThePreviousOne)
{
	CPlayerWantedAndLOSDataNode fresh;
	// The 1 gate brings six 19-bit coordinates and two 32-bit times. The pursuit time is the first
	// minus the second, 6000 - 1000 = 5000.
	Bits pursuit = Bits().u(3, 4).u(3, 0).u(3, 2).zeros(2).b(1).s(19, 10).s(19, 20).u(19, 30).u(19, 0).u(19, 0).u(19, 0);
	pursuit.u(32, 6000).u(32, 1000).zeros(2).b(1);
	auto wanted = Decode<CPlayerWantedAndLOSDataNode>(pursuit, fresh);
	EXPECT_EQ(wanted.consumed, pursuit.size());
	EXPECT_EQ(wanted.record.wantedLevel, 4u);
	EXPECT_EQ(wanted.record.fakeWantedLevel, 2u);
	EXPECT_EQ(wanted.record.timeInPursuit, 5000);
	EXPECT_TRUE(wanted.record.isEvading);

	Bits calm = Bits().u(3, 0).u(3, 0).u(3, 0).zeros(2).b(0).zeros(2).b(0);
	auto once = Golden<CPlayerWantedAndLOSDataNode>(calm, wanted.record);
	EXPECT_EQ(once.timeInPrevPursuit, 5000);
	EXPECT_EQ(once.timeInPursuit, -1);
	EXPECT_EQ(once.wantedPositionX, 0.0f);
	// The current time is already -1 after the first calm parse. Moving it again would wipe the
	// 5000, so only a time other than -1 is carried over.
	auto twice = Golden<CPlayerWantedAndLOSDataNode>(calm, once);
	EXPECT_EQ(twice.timeInPrevPursuit, 5000);

	auto freshCalm = Golden<CPlayerWantedAndLOSDataNode>(calm, fresh);
	EXPECT_EQ(freshCalm.timeInPursuit, -1);
	EXPECT_EQ(freshCalm.timeInPrevPursuit, -1);

	// T1 - T2 wraps as 32-bit arithmetic.
	Bits wrap = Bits().u(3, 0).u(3, 0).u(3, 0).zeros(2).b(1).zeros(19 * 6).u(32, 1).u(32, 3).zeros(2).b(0);
	EXPECT_EQ(Decode<CPlayerWantedAndLOSDataNode>(wrap, fresh).record.timeInPursuit, -2);
}
}
