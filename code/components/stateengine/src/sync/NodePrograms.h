/*
 * Ties each node record type to a step array, linked at compile time, that reading and writing
 * both follow. Steps run in the listed order and share six registers and one bit position, so a
 * read that is added, removed or resized shifts everything after it. Many optional parts hang on a
 * gate bit: reading tests the bit and may store defaults in an Else branch, while writing derives
 * the bit from the record by its encode rule. Build tests switch parts on or off without using
 * bits. The short macros are undefined at the end.
 */
#pragma once

// The wire layout of every decoded gta5 data node, as a field program (see
// NodeProgram.h). Reading a program top to bottom gives the node's fields in
// wire order; a register (R0..R5) holds a gate, a count or a dropped value
// that a later step tests. The second argument of a register read is its
// encode rule: what a writer sends for it, given the record.

#include "stateengine/src/sync/DataNodes.h"
#include "stateengine/src/sync/NodeProgram.h"

#include <span>

namespace ky::sync
{
namespace programs
{
using namespace prog;

// Step of x and y in WORLD_POS_, which reads them as S(19): a sign bit and 18 bits of magnitude.
// The largest magnitude, 262143, gives about 27648, so each axis runs from about -27648 to 27648.
// Raw 10000 decodes to about 1054.69, and raw 272144, the same magnitude plus the sign bit 262144,
// to about -1054.69. Writing divides by the same step and rounds: 100 gives 948.14, is sent as 948
// and reads back as about 99.985. Values beyond the range are held at the largest magnitude. Door,
// pickup placement, voice proximity, free camera and wanted positions share this step.
constexpr float kWorldXY = 0.10546915f;
// Step of z in WORLD_POS_, read as U(19) with a bias of -1700. Codes 0 to 524287 span about 4416
// units, so z runs from -1700 to about 2716. Writing removes the bias before dividing: z = 30
// becomes 1730, then code 205393, which reads back as about 29.998. A z of -1800 is below the
// range and is held at code 0, which reads as -1700. Code 0 is thus not height 0, so programs that
// leave a position out store 0 with SetTo instead. CObjectCreationDataNode covers the same height
// range in 31 bits with its own finer step.
constexpr float kWorldZ = 0.0084228674f;
// Step of x and y within a sector in the 12-bit form: 54 / 4095, so codes 0 to 4095 cover 0 to 54
// units. An offset of 10 gives 758.33, is sent as 758 and reads back as about 9.9956; the rounding
// error stays within half a step, about 0.0066. The code is unsigned, so a negative offset is held
// at 0 and one above 54 at 4095. CObjectSectorPosNode spells out the same 54 / 4095 for its
// low-resolution branch, and splits the same 54 units into 1048575 steps in its 20-bit branch. The
// sector numbers travel separately, in CSectorDataNode.
constexpr float kSectorXY = 0.013186814f;
// Step of z within a sector in the 12-bit form: 69 / 4095, so the top code gives 69 units, where x
// and y end at 54. The two steps cannot be swapped: code 4095 read with the x and y step would
// come out as 54. An offset of 5 gives 296.74, is sent as 297 and reads back as about 5.0044,
// within half a step of about 0.0084. CObjectSectorPosNode has the same 69 units in both of its
// branches, divided by 4095 or by 1048575, so a change of range here has to be made there as well.
constexpr float kSectorZ = 0.016849818f;
// Step of a fraction held in one byte, 1 / 255: raw 255 gives 1 and raw 51 gives about 0.2.
// CPlaneControlDataNode uses it for nozzlePosition, where 0.25 gives 63.75, is sent as 64 and
// reads back as about 0.251, and 1.5 is held at 255. A tiny value such as 0.001 still sets the
// gate bit, since the encode rule tests the record and not the code, but its code is 0 and it
// reads back as 0. The two weapon defence modifiers double the step, so the same byte covers 0 to
// 2 there and 0.5 becomes code 64, about 0.502.
constexpr float kByteUnit = 0.0039215689f;
}

// Passes Node twice because the node's name serves both as part of a namespace name and as the
// record type. The array length follows from the steps: CPhysicalVelocityDataNode lists three and
// gets an array of three. Link runs at compile time, so an unbalanced If or Loop stops the build.
// It also fills in the jumps: in CVehicleAngVelocityDataNode the If is step 1 and its EndIf step
// 7, so a false test goes to step 8, the first S read. A node may have one program, as a second
// would define the same names again. Without one, kNodeProgram stays empty and HasNodeProgram is
// false.
#define KY_NODE_PROGRAM(Node, ...) KY_NODE_PROGRAM_OF(Node, Node, __VA_ARGS__)

// N is the record alias that each program's namespace declares, so this works only inside
// KY_NODE_PROGRAM. It gives the member's offset, type and stride 0, so within a loop each pass
// hits the same member. Nested members work too, as mapObject.mapPositionX shows. The member's C++
// type decides how a value is stored, while the wire width stands in the step, so the type must be
// able to hold what that width can carry. A type that FieldTypeOf does not list fails the build.
// The offset is kept in 16 bits, so the member must start within the first 65536 bytes of the
// record.
#define F_(member) KY_FIELD(N, member)
// Takes offset and type from the array's first element and its size as the stride, so loop pass i
// reaches element i. In CVehicleAppearanceDataNode a loop of eight U(7) steps reads 56 bits into
// plateText[0] to plateText[7]. The array's length is not recorded, so the loop count must stay
// within it. A test inside the loop can leave elements out: with doorsOpen = 5,
// CVehicleGameStateDataNode reads four bits each for doorPositions[0] and [2], and the others keep
// their old values. For an array of structs, such as tasks, KY_FIELD_OF is used instead, with the
// whole struct as stride.
#define FAT_(member) KY_FIELD_AT(N, member)
// Names register n, from 0 to 5. Registers start at 0 for each node and keep their value until the
// next read into them, so a gate must be tested before its register is reused.
// CPlaneGameStateDataNode shows the order: it reads four gates into R0 to R3, tests them only
// later, and so takes R4 for the gates in between and R5 for a mask. A register read without an
// encode rule is written as 0, which leaves its block out: a gate followed by Drop(16) is written
// as one bit, though reading a set gate consumes 17.
#define R_(n) Reg(n)
// Makes a clause, not a condition, so it has to stand inside When, WhenAll or WhenAny. It suits
// encode rules whose Else branch restores 0: with lockOnTargetId and lockOnState both 0 the gate
// is written as 0, and reading sets both to 0 again. Where the default is something else, the rule
// must compare with that default. windowTint defaults to -1; with NZ_ a tint of 0 would clear the
// gate and read back as -1. Some gates are inverted: for armour a set bit means 0, so that rule
// tests Eq. The comparison is exact, so 0.0001 counts as set.
#define NZ_(member) Is(Fld(F_(member)), Compare::Ne, 0)
// Opens an If, so it needs its own EndIf, and it may take an Else. The test uses EnforcedBuild and
// no bits: nothing on the wire tells which layout was written, so both ends must use builds that
// choose the same branches. In CVehicleGameStateDataNode radioStation has 7 bits from build 2545
// and 6 below, where a value of 64 would be cut to 0. Tests can nest and add up: at the start of
// CPedGameStateDataNode, after the fixed Skip(6), build 2060 skips 2 more bits, 2189 skips 3 and
// 2372 skips 4, while older builds skip none.
#define BUILD_(n) If(BuildAtLeast(n))

// World position: x and y signed, z unsigned from -1700.
#define WORLD_POS_(x, y, z) S(19, F_(x), kWorldXY), S(19, F_(y), kWorldXY), U(19, F_(z), kWorldZ, -1700.0f)
// Expands to three steps, 36 bits in the order x, y, z, and takes bare member names because F_ is
// applied here. Raw 4095, 0 and 2048 decode to about 54, 0 and 34.51. Programs that use it place
// PositionParsed right after, so the sync tree is told once the offsets are in the record. In
// CPedSectorPosMapNode this must also come before the reference gate: with no reference the
// program ends there, and a later PositionParsed would not run. Such a ped is written in 37 bits,
// the offsets plus one zero gate; with referenceFlag alone set it takes 39.
#define SECTOR_OFFSETS_(x, y, z) U(12, F_(x), kSectorXY), U(12, F_(y), kSectorXY), U(12, F_(z), kSectorZ)

// 19.120: sector, position and motion
KY_NODE_PROGRAM(CSectorDataNode,
	U(10, F_(sectorX)), U(10, F_(sectorY)), U(6, F_(sectorZ)),
	PositionParsed())

KY_NODE_PROGRAM(CSectorPositionDataNode,
	SECTOR_OFFSETS_(sectorOffsetX, sectorOffsetY, sectorOffsetZ),
	PositionParsed())

KY_NODE_PROGRAM(CPlayerSectorPosNode,
	BitR(0, Always()),
	If(Set1(R_(0))),
		Skip(2),
		Bit(F_(hasReferenceEntity)),
		If(Set1(Fld(F_(hasReferenceEntity)))),
			U(13, F_(referenceEntityId)),
			S(14, F_(referenceOffsetX), 0.0048834085f),
			S(14, F_(referenceOffsetY), 0.0048834085f),
			S(10, F_(referenceOffsetZ), 0.039138943f),
		Else(),
			SetTo(F_(referenceEntityId), 0), SetTo(F_(referenceOffsetX), 0), SetTo(F_(referenceOffsetY), 0), SetTo(F_(referenceOffsetZ), 0),
		EndIf(),
	EndIf(),
	SECTOR_OFFSETS_(sectorOffsetX, sectorOffsetY, sectorOffsetZ),
	PositionParsed())

KY_NODE_PROGRAM(CPhysicalVelocityDataNode,
	S(12, F_(velocityX), 0.0625f), S(12, F_(velocityY), 0.0625f), S(12, F_(velocityZ), 0.0625f))

KY_NODE_PROGRAM(CVehicleAngVelocityDataNode,
	BitR(0, WhenAll(Is(Fld(F_(angVelocityX)), Compare::Eq, 0), Is(Fld(F_(angVelocityY)), Compare::Eq, 0), Is(Fld(F_(angVelocityZ)), Compare::Eq, 0))),
	If(Set1(R_(0))),
		SetTo(F_(angVelocityX), 0), SetTo(F_(angVelocityY), 0), SetTo(F_(angVelocityZ), 0),
		Skip(1),
		End(),
	EndIf(),
	S(10, F_(angVelocityX), 0.03125f), S(10, F_(angVelocityY), 0.03125f), S(10, F_(angVelocityZ), 0.03125f))

KY_NODE_PROGRAM(CPhysicalAngVelocityDataNode,
	S(10, F_(angVelocityX), 0.03125f), S(10, F_(angVelocityY), 0.03125f), S(10, F_(angVelocityZ), 0.03125f))

// 19.121: creation nodes of automobiles, doors, objects and pickup placements
KY_NODE_PROGRAM(CAutomobileCreationDataNode,
	Bit(F_(summaryFlag)),
	If(Set1(Fld(F_(summaryFlag)))), End(), EndIf(),
	Loop(Const(10)), Bit(FAT_(detailFlags)), EndLoop())

KY_NODE_PROGRAM(CDoorCreationDataNode,
	Drop(32),
	WORLD_POS_(positionX, positionY, positionZ),
	BitR(0),
	BUILD_(3258),
		BitR(1, WhenAny(NZ_(lateAngle), NZ_(lateValue32))),
		If(Set1(R_(1))),
			U(8, F_(lateAngle), 0.012319972f), U(32, F_(lateValue32)),
		Else(),
			SetTo(F_(lateAngle), 0), SetTo(F_(lateValue32), 0),
		EndIf(),
	EndIf(),
	If(Set0(R_(0))), Skip(1), EndIf())

KY_NODE_PROGRAM(CObjectCreationDataNode,
	U(5, F_(creationKind)),
	If(WhenAll(Is(Fld(F_(creationKind)), Compare::Ne, 0), Is(Fld(F_(creationKind)), Compare::Ne, 2))),
		U(32, F_(modelHash)), Bit(F_(objectFlag)),
		BitR(0), Skip(1),
		If(Set1(R_(0))), Drop(19), Drop(19), Drop(19), Drop(8), EndIf(),
	Else(),
		S(31, F_(mapObject.mapPositionX), 2.5749207e-05f),
		S(31, F_(mapObject.mapPositionY), 2.5749207e-05f),
		U(31, F_(mapObject.mapPositionZ), 2.0563602e-06f, -1700.0f),
		Bit(F_(mapObject.mapFlag1)), Bit(F_(mapObject.mapFlag2)), Bit(F_(mapObject.mapFlag3)), Bit(F_(mapObject.mapFlag4)),
		Bit(F_(mapObject.mapFlag5)), Bit(F_(mapObject.mapFlag6)), Bit(F_(mapObject.mapFlag7)),
		If(Set1(Fld(F_(mapObject.mapFlag2)))), U(5, F_(mapObject.mapValue)), EndIf(),
		Bit(F_(mapObject.noExtraBlock)),
		If(Set0(Fld(F_(mapObject.noExtraBlock)))),
			Drop(10), Drop(19), Drop(19), Drop(19), Drop(9), Drop(9), Drop(9),
		EndIf(),
	EndIf(),
	BitR(0), If(Set1(R_(0))), Drop(13), EndIf(),
	BitR(0), If(Set1(R_(0))), Drop(16), EndIf(),
	Skip(1),
	BUILD_(2944),
		BitR(0), If(Set1(R_(0))), Drop(32), Drop(32), Drop(32), Skip(1), EndIf(),
	EndIf())

KY_NODE_PROGRAM(CPickupPlacementCreationDataNode,
	BitR(0),
	If(Set1(R_(0))), End(), EndIf(),
	WORLD_POS_(positionX, positionY, positionZ))

// 19.122: entity script state, script info and physical attach
KY_NODE_PROGRAM(CEntityScriptGameStateDataNode,
	Bit(F_(usesCollision)), Bit(F_(isPositionFrozen)), Skip(1))

KY_NODE_PROGRAM(CEntityScriptInfoDataNode,
	BitR(0, When(NZ_(scriptHash))),
	If(Set0(R_(0))), SetTo(F_(scriptHash), 0), End(), EndIf(),
	U(32, F_(scriptHash)), U(32, F_(scriptSecondWord)),
	BitR(1), If(Set1(R_(1))), Drop(32), EndIf(),
	BitR(1), If(Set1(R_(1))), Drop(7), EndIf(),
	Drop(32),
	BitR(1), If(Set1(R_(1))), Drop(16), Else(), Drop(3), EndIf())

KY_NODE_PROGRAM(CPhysicalAttachDataNode,
	Bit(F_(isAttached)),
	If(Set0(Fld(F_(isAttached)))), SetTo(F_(clearedOnDetach), 0), End(), EndIf(),
	U(13, F_(attachedToId)),
	Bit(F_(hasOffset)),
	If(Set1(Fld(F_(hasOffset)))),
		S(15, F_(offsetX), 0.0024415553f), S(15, F_(offsetY), 0.0024415553f), S(15, F_(offsetZ), 0.0024415553f),
	EndIf(),
	Bit(F_(hasOrientation)),
	If(Set1(Fld(F_(hasOrientation)))),
		S(16, F_(orientationX), 0.0012207404f), S(16, F_(orientationY), 0.0012207404f),
		S(16, F_(orientationZ), 0.0012207404f), S(16, F_(orientationW), 0.0012207404f),
	Else(),
		SetTo(F_(orientationX), 0), SetTo(F_(orientationY), 0), SetTo(F_(orientationZ), 0), SetTo(F_(orientationW), 1),
	EndIf(),
	Bit(F_(hasParentOffset)),
	If(Set1(Fld(F_(hasParentOffset)))),
		S(15, F_(parentOffsetX), 0.00024415553f), S(15, F_(parentOffsetY), 0.00024415553f), S(15, F_(parentOffsetZ), 0.00024415553f),
	EndIf(),
	Bit(F_(hasAttachPoints)),
	If(Set1(Fld(F_(hasAttachPoints)))),
		U(8, F_(otherAttachPoint)), U(8, F_(attachPoint)),
	Else(),
		SetTo(F_(attachPoint), 0xFFFF),
	EndIf(),
	U(19, F_(attachOptions)),
	Bit(F_(attachFlagA)), U(5, F_(attachFactorA), 0.032258064f), U(5, F_(attachFactorB), 0.032258064f), Bit(F_(attachFlagB)))

// 19.123: vehicle game state, vehicle script state and steering
KY_NODE_PROGRAM(CVehicleGameStateDataNode,
	BUILD_(2545), U(7, F_(radioStation)), Else(), U(6, F_(radioStation)), EndIf(),
	Skip(1), Bit(F_(isEngineOn)), Bit(F_(isEngineStarting)), Skip(1), Bit(F_(handbrake)), Skip(2),
	BitR(0),
	If(Set1(R_(0))),
		SetTo(F_(extraFlag), 0), SetTo(F_(defaultHeadlights), 1), SetTo(F_(headlightsColour), 0),
		SetTo(F_(sirenOn), 0), SetTo(F_(lockStatus), 0), SetTo(F_(doorsOpen), 0),
	Else(),
		Bit(F_(defaultHeadlights)),
		If(Set1(Fld(F_(defaultHeadlights)))), SetTo(F_(headlightsColour), 0), Else(), U(8, F_(headlightsColour)), EndIf(),
		Bit(F_(sirenOn)),
		BitR(1), If(Set1(R_(1))), Skip(1), EndIf(),
		Skip(1),
		BitR(1, WhenAny(NZ_(lockStatus), NZ_(doorsOpen))),
		If(Set1(R_(1))),
			U(5, F_(lockStatus)), Drop(7), Drop(7), U(7, F_(doorsOpen)),
			Loop(Const(7)), If(BitOfIndex(Fld(F_(doorsOpen)))), U(4, FAT_(doorPositions)), EndIf(), EndLoop(),
			UR(8, 2),
			Loop(Const(7)), If(BitOfIndex(R_(2))), Drop(5), EndIf(), EndLoop(),
		Else(),
			SetTo(F_(lockStatus), 0), SetTo(F_(doorsOpen), 0),
		EndIf(),
		BitR(1), If(Set1(R_(1))), Drop(6), EndIf(),
		Skip(2), Bit(F_(extraFlag)), Skip(3),
		BitR(1), If(Set1(R_(1))), Drop(10), EndIf(),
	EndIf(),
	BitR(1), If(Set1(R_(1))), Drop(32), Drop(13), EndIf(),
	BitR(1), If(Set1(R_(1))), Drop(13), Drop(13), EndIf(),
	BitR(1), If(Set1(R_(1))), Drop(13), EndIf(),
	Bit(F_(lightsOn)), Bit(F_(highbeamsOn)),
	Drop(3), Skip(6), Drop(32), Drop(3), Skip(1),
	Bit(F_(hasBeenOwnedByPlayer)), Skip(6),
	BUILD_(2699), Skip(2), EndIf(),
	Bit(F_(hasLockedPlayers)),
	If(Set1(Fld(F_(hasLockedPlayers)))), U(32, F_(lockedPlayers)), EndIf(),
	Skip(1), BitR(1), If(Set1(R_(1))), Drop(32), EndIf(),
	Skip(2), BitR(1), If(Set1(R_(1))), Drop(8), EndIf(),
	Skip(2),
	BUILD_(2372),
		BitR(1), If(Set1(R_(1))), Drop(7), EndIf(),
		BitR(1), If(Set1(R_(1))), Drop(32), EndIf(),
		Skip(1),
		BitR(1), If(Set1(R_(1))), Drop(10), Drop(10), EndIf(),
	EndIf())

KY_NODE_PROGRAM(CVehicleScriptGameStateDataNode,
	Skip(31),
	BUILD_(2060), Skip(1), EndIf(),
	BUILD_(2944), Skip(1), EndIf(),
	BUILD_(3095), Skip(1), EndIf(),
	Skip(1),
	BitR(0), If(Set1(R_(0))), Drop(8), Drop(8), EndIf(),
	U(4, F_(populationType)))

KY_NODE_PROGRAM(CVehicleSteeringDataNode,
	S(10, F_(steeringAngle), 0.0019569471f))

// 19.124: vehicle appearance
KY_NODE_PROGRAM(CVehicleAppearanceDataNode,
	U(8, F_(primaryColour)), U(8, F_(secondaryColour)), U(8, F_(pearlescentColour)),
	U(8, F_(wheelColour)), U(8, F_(interiorColour)), U(8, F_(dashboardColour)),
	Bit(F_(isPrimaryColourCustom)),
	If(Set1(Fld(F_(isPrimaryColourCustom)))), U(8, F_(customPrimaryR)), U(8, F_(customPrimaryG)), U(8, F_(customPrimaryB)), EndIf(),
	Bit(F_(isSecondaryColourCustom)),
	If(Set1(Fld(F_(isSecondaryColourCustom)))), U(8, F_(customSecondaryR)), U(8, F_(customSecondaryG)), U(8, F_(customSecondaryB)), EndIf(),
	Drop(8),
	BitR(0, WhenAny(Is(Fld(F_(dirtLevel)), Compare::Ne, 1), NZ_(extras), Is(Fld(F_(livery)), Compare::Ne, -1), Is(Fld(F_(roofLivery)), Compare::Ne, -1))),
	If(Set1(R_(0))),
		U(5, F_(dirtLevel)), U(16, F_(extras)),
		BitR(1, When(Is(Fld(F_(livery)), Compare::Ne, -1))),
		If(Set1(R_(1))), U(5, F_(livery)), Else(), SetTo(F_(livery), -1), EndIf(),
		BitR(1, When(Is(Fld(F_(roofLivery)), Compare::Ne, -1))),
		If(Set1(R_(1))), U(5, F_(roofLivery)), Else(), SetTo(F_(roofLivery), -1), EndIf(),
	Else(),
		SetTo(F_(dirtLevel), 1), SetTo(F_(extras), 0), SetTo(F_(livery), -1), SetTo(F_(roofLivery), -1),
	EndIf(),
	UR(2, 1, WhenAny(NZ_(kitValue), NZ_(wheelType), NZ_(modFlag))),
	If(Set1(R_(1))),
		Loop(Const(13)), BitR(2), If(Set1(R_(2))), Drop(32), EndIf(), EndLoop(),
		BitR(2), If(Set1(R_(2))), Drop(6), EndIf(),
		U(8, F_(kitValue)), U(4, F_(wheelType)),
		BitR(2), If(Set1(R_(2))), Drop(8), EndIf(),
		Bit(F_(modFlag)), Skip(1),
	Else(),
		SetTo(F_(kitValue), 0), SetTo(F_(wheelType), 0), SetTo(F_(modFlag), 0),
	EndIf(),
	BitR(1, When(Is(Fld(F_(windowTint)), Compare::Ne, -1))),
	If(Set1(R_(1))), U(8, F_(windowTint)), Else(), SetTo(F_(windowTint), -1), EndIf(),
	BitR(1, WhenAny(Is(Fld(F_(tyreSmokeR)), Compare::Ne, 255), Is(Fld(F_(tyreSmokeG)), Compare::Ne, 255), Is(Fld(F_(tyreSmokeB)), Compare::Ne, 255))),
	If(Set1(R_(1))),
		U(8, F_(tyreSmokeR)), U(8, F_(tyreSmokeG)), U(8, F_(tyreSmokeB)),
	Else(),
		SetTo(F_(tyreSmokeR), 255), SetTo(F_(tyreSmokeG), 255), SetTo(F_(tyreSmokeB), 255),
	EndIf(),
	BitR(1, Always()),
	If(Set1(R_(1))),
		Loop(Const(8)), U(7, FAT_(plateText)), EndLoop(),
	Else(),
		Loop(Const(8)), SetTo(FAT_(plateText), 0x20), EndLoop(),
	EndIf(),
	U(32, F_(plateTextIndex)), U(32, F_(hornType)),
	BitR(1), If(Set1(R_(1))), BitR(2), If(Set1(R_(2))), Skip(4), EndIf(), EndIf())

// 19.125: vehicle damage status and health
KY_NODE_PROGRAM(CVehicleDamageStatusDataNode,
	BitR(0), If(Set1(R_(0))), Loop(Const(6)), Drop(2), EndLoop(), EndIf(),
	Bit(F_(bulletDamaged)),
	If(Set1(Fld(F_(bulletDamaged)))), Loop(Const(6)), Drop(8), EndLoop(), EndIf(),
	BitR(0), If(Set1(R_(0))), Drop(2), Drop(2), EndIf(),
	BitR(0), If(Set1(R_(0))), Skip(22), EndIf(),
	Bit(F_(hasBrokenWindows)),
	If(Set1(Fld(F_(hasBrokenWindows)))),
		Loop(Const(8)), Bit(FAT_(windowBroken)), EndLoop(),
	Else(),
		Loop(Const(8)), SetTo(FAT_(windowBroken), 0), EndLoop(),
	EndIf(),
	BitR(0),
	If(Set1(R_(0))),
		Loop(Const(8)),
			SReg(10, 1, 0.19569471f),
			If(When(Is(R_(1), Compare::Ne, 100.0))), Drop(8), EndIf(),
		EndLoop(),
	EndIf(),
	BitR(0), If(Set1(R_(0))), Skip(20), EndIf())

KY_NODE_PROGRAM(CVehicleHealthDataNode,
	Skip(2),
	BitR(0, When(Is(Fld(F_(engineHealth)), Compare::Ne, 1000))),
	BitR(1, When(Is(Fld(F_(petrolTankHealth)), Compare::Ne, 1000))),
	If(Set1(R_(0))), S(19, F_(engineHealth)), Else(), SetTo(F_(engineHealth), 1000), EndIf(),
	If(Set1(R_(1))), S(19, F_(petrolTankHealth)), Else(), SetTo(F_(petrolTankHealth), 1000), EndIf(),
	Bit(F_(tyresFine)), BitR(2, Always()),
	If(Set0(Fld(F_(tyresFine)))),
		UR(4, 3),
		Loop(R_(3)),
			BUILD_(2060), BitR(0), If(Set1(R_(0))), Drop(8), EndIf(), EndIf(),
			BitR(0, When(Is(Fld(FAT_(tyreStatus)), Compare::Eq, 1))),
			BitR(1, When(Is(Fld(FAT_(tyreStatus)), Compare::Eq, 2))),
			Skip(2),
			If(Set1(R_(1))), SetTo(FAT_(tyreStatus), 2), Else(), CopyTo(FAT_(tyreStatus), R_(0)), EndIf(),
		EndLoop(),
		If(Set0(R_(2))), Loop(R_(3)), BitR(0), If(Set1(R_(0))), Drop(10), EndIf(), EndLoop(), EndIf(),
	Else(),
		If(Set0(R_(2))), UR(4, 3), Loop(R_(3)), BitR(0), If(Set1(R_(0))), Drop(10), EndIf(), EndLoop(), EndIf(),
	EndIf(),
	BitR(0, When(Is(Fld(F_(health)), Compare::Eq, 1000))),
	If(Set1(R_(0))), SetTo(F_(health), 1000), Else(), S(19, F_(health)), EndIf(),
	BitR(0, When(Is(Fld(F_(bodyHealth)), Compare::Eq, 1000))),
	If(Set1(R_(0))), SetTo(F_(bodyHealth), 1000), Else(), S(19, F_(bodyHealth)), EndIf(),
	BitR(0), If(Set1(R_(0))), Drop(13), Drop(32), EndIf(),
	Drop(4), Drop(4),
	BitR(0), If(Set1(R_(0))), Drop(64), EndIf())

// 19.126: boat, plane and submarine
KY_NODE_PROGRAM(CBoatGameStateDataNode,
	Bit(F_(isAnchoredAndFrozen)), U(2, F_(wreckedAction)), Skip(3),
	S(14, F_(wreckValue), 0.00012208521f),
	BitR(0), If(Set1(R_(0))), BitR(1), If(Set0(R_(1))), Drop(16), EndIf(), EndIf())

KY_NODE_PROGRAM(CPlaneGameStateDataNode,
	U(3, F_(landingGearState)),
	BitR(0), BitR(1), BitR(2), BitR(3),
	Drop(7),
	BitR(4), If(Set1(R_(4))), Loop(Const(13)), Drop(7), EndLoop(), EndIf(),
	BitR(4), If(Set1(R_(4))), Loop(Const(13)), Drop(7), EndLoop(), EndIf(),
	If(Set1(R_(0))), UR(13, 5), Loop(Const(13)), If(BitOfIndex(R_(5))), Drop(6), EndIf(), EndLoop(), EndIf(),
	If(Set1(R_(1))), Drop(13), EndIf(),
	If(Set1(R_(2))), Drop(8), EndIf(),
	If(Set1(R_(3))), Drop(8), EndIf(),
	BitR(4, WhenAny(NZ_(lockOnTargetId), NZ_(lockOnState))), Skip(2),
	If(Set1(R_(4))), U(13, F_(lockOnTargetId)), U(2, F_(lockOnState)), Else(), SetTo(F_(lockOnTargetId), 0), SetTo(F_(lockOnState), 0), EndIf(),
	BitR(4, When(NZ_(planeValue12))),
	If(Set1(R_(4))), U(12, F_(planeValue12)), Else(), SetTo(F_(planeValue12), 0), EndIf(),
	Skip(4))

KY_NODE_PROGRAM(CPlaneControlDataNode,
	Drop(8), Drop(8), Drop(8),
	Drop(8), Skip(1),
	BitR(0), If(Set1(R_(0))), Drop(8), EndIf(),
	BitR(0, When(NZ_(nozzlePosition))),
	If(Set1(R_(0))), U(8, F_(nozzlePosition), kByteUnit), Else(), SetTo(F_(nozzlePosition), 0), EndIf())

KY_NODE_PROGRAM(CSubmarineControlDataNode,
	Drop(8), Drop(8), Drop(8))

// 19.127: door and object state
KY_NODE_PROGRAM(CDoorMovementDataNode,
	Bit(F_(hasOpenRatio)),
	If(Set1(Fld(F_(hasOpenRatio)))),
		S(8, F_(openRatio), 0.0078740157f),
	Else(),
		Bit(F_(autoFlagA)), Bit(F_(autoFlagB)), Bit(F_(autoFlagC)),
	EndIf())

KY_NODE_PROGRAM(CDoorScriptInfoDataNode,
	BitR(0, Always()),
	If(Set0(R_(0))), End(), EndIf(),
	U(32, F_(scriptHash)), Drop(32),
	BitR(1), If(Set1(R_(1))), Drop(32), EndIf(),
	BitR(1), If(Set1(R_(1))), Drop(7), EndIf(),
	Drop(32),
	BitR(1), If(Set1(R_(1))), Drop(16), Else(), Drop(3), EndIf(),
	U(32, F_(doorValue32)), Skip(1))

KY_NODE_PROGRAM(CDoorScriptGameStateDataNode,
	U(3, F_(doorState)),
	BitR(0), If(Set1(R_(0))), Drop(9), Drop(9), EndIf(),
	BitR(0), If(Set1(R_(0))), Drop(18), EndIf(),
	BitR(0), If(Set1(R_(0))), Drop(18), EndIf(),
	Bit(F_(doorFlag)))

KY_NODE_PROGRAM(CObjectGameStateDataNode,
	Bit(F_(hasStateBlock)),
	If(Set1(Fld(F_(hasStateBlock)))), U(10, F_(stateBlockType)), U(8, F_(stateBlockBits)), Else(), SetTo(F_(stateBlockBits), 0), EndIf(),
	AdvanceBy(Fld(F_(stateBlockBits))),
	Bit(F_(hasObjectValue)),
	If(Set1(Fld(F_(hasObjectValue)))), U(32, F_(objectValue32)), EndIf(),
	BUILD_(2060),
		BitR(0), If(Set1(R_(0))), UR(8, 1), Loop(R_(1), 8), Drop(8), EndLoop(), EndIf(),
	EndIf(),
	Bit(F_(objectFlagA)), Bit(F_(objectFlagB)), Bit(F_(objectFlagC)), Bit(F_(objectFlagD)), Bit(F_(objectFlagE)))

// 19.128: ped game state, health, movement group and task tree
KY_NODE_PROGRAM(CPedGameStateDataNode,
	Skip(6),
	BUILD_(2060),
		Skip(2),
		BUILD_(2189), Skip(1), EndIf(),
		BUILD_(2372), Skip(1), EndIf(),
	EndIf(),
	Drop(1), Drop(2),
	BitR(0, When(NZ_(currentWeaponHash))),
	If(Set1(R_(0))),
		U(32, F_(currentWeaponHash)),
		BUILD_(3258), Drop(3), EndIf(),
	Else(),
		SetTo(F_(currentWeaponHash), 0),
	EndIf(),
	BUILD_(2060), Skip(1), EndIf(),
	Skip(5),
	BitR(0), If(Set1(R_(0))), Drop(5), EndIf(),
	UR(4, 1),
	Loop(R_(1)),
		Drop(32),
		BUILD_(2372), BitR(0), If(Set1(R_(0))), Drop(5), EndIf(), EndIf(),
	EndLoop(),
	UR(2, 1), Loop(R_(1)), Drop(32), EndLoop(),
	BitR(0, WhenAll(Is(Fld(F_(vehicleId)), Compare::Ne, -1), Is(Fld(F_(vehicleSeat)), Compare::Ne, -1))),
	If(Set1(R_(0))),
		U(13, F_(vehicleId)),
		BitR(1, When(Is(Fld(F_(vehicleSeat)), Compare::Ne, -1))),
	EndIf(),
	If(WhenAll(Is(R_(0), Compare::Ne, 0), Is(R_(1), Compare::Ne, 0))),
		U(5, F_(vehicleSeat)),
	Else(),
		If(WhenAll(Is(Fld(F_(vehicleId)), Compare::Ne, 0), Is(Fld(F_(vehicleId)), Compare::Ne, -1))),
			CopyTo(F_(lastVehicleId), Fld(F_(vehicleId))),
		EndIf(),
		SetTo(F_(vehicleId), -1), SetTo(F_(vehicleSeat), -1),
	EndIf(),
	BitR(0), If(Set1(R_(0))), Skip(1), EndIf(),
	BitR(0, When(NZ_(isHandcuffed))),
	If(Set1(R_(0))), Drop(13), Bit(F_(isHandcuffed)), Skip(4), Else(), SetTo(F_(isHandcuffed), 0), EndIf(),
	Bit(F_(isFlashlightOn)), Bit(F_(isUsingActionMode)), BitR(0),
	If(WhenAny(NZ_(isUsingActionMode), Is(R_(0), Compare::Ne, 0))), Drop(32), EndIf(),
	Skip(2))

KY_NODE_PROGRAM(CPedHealthDataNode,
	BitR(0), BitR(1, Always()),
	If(Set1(R_(1))),
		U(13, F_(maxHealth)),
	Else(),
		If(Set0(Fld(F_(maxHealth)))), SetTo(F_(maxHealth), 200), EndIf(),
	EndIf(),
	If(Set0(R_(0))), U(13, F_(health)), Skip(2), Else(), CopyTo(F_(health), Fld(F_(maxHealth))), EndIf(),
	BitR(0, When(Is(Fld(F_(armour)), Compare::Eq, 0))),
	If(Set1(R_(0))), SetTo(F_(armour), 0), Else(), U(13, F_(armour)), EndIf(),
	BUILD_(2060),
		BitR(0, Always()),
		BitR(1), If(Set1(R_(1))), Drop(13), EndIf(),
		If(Set0(R_(0))), Drop(13), EndIf(),
	EndIf(),
	BitR(0, When(NZ_(sourceOfDamageId))),
	If(Set1(R_(0))), U(13, F_(sourceOfDamageId)), Else(), SetTo(F_(sourceOfDamageId), 0), EndIf(),
	U(32, F_(causeOfDeath)),
	Skip(1), Drop(2), BitR(0), If(Set1(R_(0))), Drop(8), EndIf())

KY_NODE_PROGRAM(CPedMovementGroupDataNode,
	Drop(32),
	BitR(0, WhenAll(Is(Fld(F_(isStealthy)), Compare::Eq, 0), Is(Fld(F_(isStrafing)), Compare::Eq, 0), Is(Fld(F_(isRagdolling)), Compare::Eq, 0))),
	If(Set1(R_(0))),
		SetTo(F_(isStealthy), 0), SetTo(F_(isStrafing), 0), SetTo(F_(isRagdolling), 0),
		End(),
	EndIf(),
	Drop(3), Drop(5), Drop(32), Skip(1),
	Bit(F_(isStealthy)), Bit(F_(isStrafing)), Bit(F_(isRagdolling)), Skip(2))

KY_NODE_PROGRAM(CPedTaskTreeDataNode,
	BitR(0, WhenAny(Is(Fld(F_(scriptCommand)), Compare::Ne, 0x811e343c), Is(Fld(F_(scriptTaskStage)), Compare::Ne, 3))),
	If(Set1(R_(0))),
		U(32, F_(scriptCommand)), U(3, F_(scriptTaskStage)),
	Else(),
		SetTo(F_(scriptCommand), 0x811e343c), SetTo(F_(scriptTaskStage), 3),
	EndIf(),
	U(8, F_(taskMask)),
	Loop(Const(8)),
		If(BitOfIndex(Fld(F_(taskMask)))),
			U(10, KY_FIELD_OF(N, tasks, taskType)), Bit(KY_FIELD_OF(N, tasks, taskFlag)),
			U(3, KY_FIELD_OF(N, tasks, taskAux1)), U(3, KY_FIELD_OF(N, tasks, taskAux2)), U(5, KY_FIELD_OF(N, tasks, taskAux3)),
		Else(),
			BUILD_(2060), SetTo(KY_FIELD_OF(N, tasks, taskType), 531), Else(), SetTo(KY_FIELD_OF(N, tasks, taskType), 530), EndIf(),
		EndIf(),
	EndLoop())

// 19.129: player game state, camera and wanted
KY_NODE_PROGRAM(CPlayerGameStateDataNode,
	Drop(3), Skip(1), U(6, F_(team)),
	BUILD_(2699), BitR(0), If(Set1(R_(0))), Drop(8), EndIf(), Else(), Drop(8), EndIf(),
	BitR(0, When(Is(Fld(F_(airDragMultiplier)), Compare::Eq, 1.0))),
	If(Set1(R_(0))), SetTo(F_(airDragMultiplier), 1.0), Else(), U(7, F_(airDragMultiplier), 0.39370078f), EndIf(),
	BitR(0, WhenAny(Is(Fld(F_(playerMaxHealth)), Compare::Ne, 100), Is(Fld(F_(playerMaxArmour)), Compare::Ne, 100))),
	If(Set1(R_(0))), U(13, F_(playerMaxHealth)), U(12, F_(playerMaxArmour)), Else(), SetTo(F_(playerMaxHealth), 100), SetTo(F_(playerMaxArmour), 100), EndIf(),
	Skip(2), Drop(2), BitR(0), Skip(10), If(Set1(R_(0))), Drop(7), EndIf(),
	Bit(F_(playerFlagA)), Skip(1),
	BitR(0), If(Set1(R_(0))), Drop(32), EndIf(),
	BitR(0), If(Set1(R_(0))), Drop(32), EndIf(),
	Skip(2), BitR(0, When(NZ_(playerFlagB))),
	If(Set1(R_(0))), Bit(F_(playerFlagB)), Else(), SetTo(F_(playerFlagB), 0), EndIf(),
	BUILD_(2060), Skip(1), EndIf(),
	BitR(0), If(Set1(R_(0))), Drop(5), EndIf(),
	BitR(0), Skip(1),
	If(Set1(R_(0))), Drop(3), BUILD_(2060), Drop(7), Else(), Drop(6), EndIf(), EndIf(),
	Skip(5), Bit(F_(playerFlagC)), Bit(F_(playerFlagD)), Skip(24),
	BUILD_(2060), Skip(1), BUILD_(2189), Skip(1), EndIf(), EndIf(),
	BitR(0), If(Set1(R_(0))), Drop(16), EndIf(),
	BitR(0), If(Set1(R_(0))), Drop(5), EndIf(),
	BitR(0), If(Set1(R_(0))), Drop(32), EndIf(),
	BitR(0, WhenAny(NZ_(voiceProximityX), NZ_(voiceProximityY), NZ_(voiceProximityZ))),
	If(Set1(R_(0))),
		WORLD_POS_(voiceProximityX, voiceProximityY, voiceProximityZ),
	Else(),
		SetTo(F_(voiceProximityX), 0), SetTo(F_(voiceProximityY), 0), SetTo(F_(voiceProximityZ), 0),
	EndIf(),
	Drop(19), Bit(F_(isInvincible)),
	BitR(0), If(Set1(R_(0))), Drop(3), EndIf(),
	BitR(0), If(Set1(R_(0))), UR(2, 1), Loop(R_(1)), Drop(3), Drop(32), Drop(32), EndLoop(), EndIf(),
	Bit(F_(playerFlagE)), Skip(1),
	BitR(0), If(Set1(R_(0))), Drop(5), EndIf(),
	BitR(0), If(Set1(R_(0))), Drop(8), EndIf(),
	Drop(3), Drop(4), Skip(2),
	U(8, F_(weaponDefenseModifier), kByteUnit * 2.0f), U(8, F_(weaponDefenseModifier2), kByteUnit * 2.0f),
	BitR(0), If(Set1(R_(0))), Drop(19), Drop(19), Drop(19), EndIf(),
	Drop(13), Skip(4),
	BitR(0), If(Set1(R_(0))), Skip(1), Drop(2), EndIf(),
	Drop(8),
	BitR(0, When(Is(Fld(F_(weaponDamageModifier)), Compare::Ne, 1.0))),
	If(Set1(R_(0))), U(10, F_(weaponDamageModifier), 0.0097751711f), Else(), SetTo(F_(weaponDamageModifier), 1.0), EndIf(),
	BitR(0, When(Is(Fld(F_(meleeWeaponDamageModifier)), Compare::Ne, 1.0))),
	If(Set1(R_(0))), U(10, F_(meleeWeaponDamageModifier), 0.097751707f), Else(), SetTo(F_(meleeWeaponDamageModifier), 1.0), EndIf(),
	BitR(0), If(Set1(R_(0))), Drop(10), EndIf(),
	Bit(F_(isSuperJumpEnabled)), Skip(2),
	BitR(0), If(Set1(R_(0))), Drop(19), Drop(19), Drop(19), EndIf(),
	BUILD_(2060),
		BitR(0), If(Set1(R_(0))), Drop(2), Drop(3), Skip(1), Drop(6), EndIf(),
	EndIf())

KY_NODE_PROGRAM(CPlayerCameraDataNode,
	BitR(0, When(Is(Fld(F_(cameraMode)), Compare::Eq, 1))),
	If(Set1(R_(0))),
		Skip(1),
		WORLD_POS_(freeCamPosX, freeCamPosY, freeCamPosZ),
		SetTo(F_(cameraMode), 1),
	Else(),
		BitR(1, When(Is(Fld(F_(cameraMode)), Compare::Eq, 2))), Skip(1),
		If(Set1(R_(1))),
			S(19, F_(cameraOffsetX), 0.061035387f), S(19, F_(cameraOffsetY), 0.061035387f), S(19, F_(cameraOffsetZ), 0.061035387f),
			SetTo(F_(cameraMode), 2),
		Else(),
			SetTo(F_(cameraMode), 0),
		EndIf(),
	EndIf(),
	S(10, F_(cameraRotX), 0.012295862f), S(10, F_(cameraRotZ), 0.012295862f))

KY_NODE_PROGRAM(CPlayerWantedAndLOSDataNode,
	U(3, F_(wantedLevel)), Drop(3), U(3, F_(fakeWantedLevel)), Skip(2),
	BitR(0, When(Is(Fld(F_(timeInPursuit)), Compare::Ne, -1))),
	If(Set1(R_(0))),
		WORLD_POS_(wantedPositionX, wantedPositionY, wantedPositionZ),
		Drop(19), Drop(19), Drop(19),
		UR(32, 1), UR(32, 2),
		If(When(Is(R_(2), Compare::Ne, 0))), SubtractTo(F_(timeInPursuit), 1, 2), Else(), SetTo(F_(timeInPursuit), 0), EndIf(),
	Else(),
		SetTo(F_(wantedPositionX), 0), SetTo(F_(wantedPositionY), 0), SetTo(F_(wantedPositionZ), 0),
		If(When(Is(Fld(F_(timeInPursuit)), Compare::Ne, -1))),
			CopyTo(F_(timeInPrevPursuit), Fld(F_(timeInPursuit))), SetTo(F_(timeInPursuit), -1),
		EndIf(),
	EndIf(),
	Skip(2), Bit(F_(isEvading)))

// 19.140: global flags and physical game state
KY_NODE_PROGRAM(CGlobalFlagsDataNode,
	U(8, F_(globalFlags)), U(5, F_(globalSubValue)))

KY_NODE_PROGRAM(CPhysicalGameStateDataNode,
	Bit(F_(isVisible)), Bit(F_(stateFlagB)), Bit(F_(stateFlagC)), Bit(F_(hasExtendedState)),
	If(Set0(Fld(F_(hasExtendedState)))),
		SetTo(F_(extendedKind), 0),
	Else(),
		U(3, F_(extendedKind)),
		BUILD_(2060),
			Bit(F_(hasExtendedValue)),
			If(Set1(Fld(F_(hasExtendedValue)))), U(16, F_(extendedValue)), EndIf(),
		EndIf(),
	EndIf(),
	BUILD_(2545), Bit(F_(lateFlag)), EndIf())

// 19.141: orientation and position
#define COMPRESSED_ROTATION_ U(2, F_(omittedComponent)), U(11, F_(component1)), U(11, F_(component2)), U(11, F_(component3))

KY_NODE_PROGRAM(CEntityOrientationDataNode, COMPRESSED_ROTATION_)

KY_NODE_PROGRAM(CObjectOrientationDataNode,
	Bit(F_(hasEulerAngles)),
	If(Set1(Fld(F_(hasEulerAngles)))),
		SRange(20, 12.566371f, F_(angleX)), SRange(20, 12.566371f, F_(angleY)), SRange(20, 12.566371f, F_(angleZ)),
	Else(),
		COMPRESSED_ROTATION_,
	EndIf())

KY_NODE_PROGRAM(CObjectSectorPosNode,
	Bit(F_(highResolution)),
	If(Set1(Fld(F_(highResolution)))),
		U(20, F_(sectorOffsetX), 1.0f / 1048575.0f * 54.0f), U(20, F_(sectorOffsetY), 1.0f / 1048575.0f * 54.0f),
		U(20, F_(sectorOffsetZ), 1.0f / 1048575.0f * 69.0f),
	Else(),
		U(12, F_(sectorOffsetX), 1.0f / 4095.0f * 54.0f), U(12, F_(sectorOffsetY), 1.0f / 4095.0f * 54.0f),
		U(12, F_(sectorOffsetZ), 1.0f / 4095.0f * 69.0f),
	EndIf(),
	PositionParsed())

KY_NODE_PROGRAM(CPedOrientationDataNode,
	SRange(8, 6.2831855f, F_(currentHeading)), SRange(8, 6.2831855f, F_(desiredHeading)))

KY_NODE_PROGRAM(CPedSectorPosMapNode,
	SECTOR_OFFSETS_(sectorOffsetX, sectorOffsetY, sectorOffsetZ),
	PositionParsed(),
	BitR(0, WhenAny(NZ_(referenceFlag), NZ_(hasReferenceEntity))),
	If(Set0(R_(0))), End(), EndIf(),
	Bit(F_(referenceFlag)),
	Bit(F_(hasReferenceEntity)),
	If(Set0(Fld(F_(hasReferenceEntity)))), End(), EndIf(),
	U(13, F_(referenceEntityId)),
	S(12, F_(referenceOffsetX), 0.0078163166f), S(12, F_(referenceOffsetY), 0.0078163166f),
	S(10, F_(referenceOffsetZ), 0.0078277886f))

// 19.142: vehicle and ped creation
KY_NODE_PROGRAM(CVehicleCreationDataNode,
	U(32, F_(modelHash)), U(4, F_(populationType)), U(16, F_(randomSeed)),
	If(When(Is(Fld(F_(populationType)), Compare::Le, 7))), Bit(F_(populationFlag)), EndIf(),
	U(19, F_(value19)), U(3, F_(value3)), U(32, F_(creationTime)),
	Bit(F_(flagA)), Bit(F_(flagB)), Bit(F_(flagC)))

KY_NODE_PROGRAM(CPedCreationDataNode,
	Bit(F_(flagA)), Bit(F_(flagB)),
	U(4, F_(populationType)), U(32, F_(modelHash)), U(16, F_(randomSeed)),
	BitR(0, When(NZ_(linkedObjectId))),
	U(32, F_(value32)),
	If(Set1(R_(0))), U(13, F_(linkedObjectId)), U(5, F_(linkedIndex)), Else(), SetTo(F_(linkedObjectId), 0), SetTo(F_(linkedIndex), 0), EndIf(),
	BitR(1, When(NZ_(optionalValue32))),
	If(Set1(R_(1))), U(32, F_(optionalValue32)), Else(), SetTo(F_(optionalValue32), 0), EndIf(),
	Bit(F_(flagC)),
	BitR(2, When(Is(Fld(F_(optionalIndex)), Compare::Ge, 0))),
	If(Set1(R_(2))), U(5, F_(optionalIndex)), Else(), SetTo(F_(optionalIndex), -1), EndIf(),
	U(13, F_(otherObjectId)), Bit(F_(flagD)))

// 19.143: ped attachment, ped script state and player appearance
KY_NODE_PROGRAM(CPedAttachDataNode,
	Bit(F_(isAttached)),
	If(Set0(Fld(F_(isAttached)))), End(), EndIf(),
	U(13, F_(attachedToId)),
	Bit(F_(attachFlagA)),
	Bit(F_(hasOffset)),
	If(Set1(Fld(F_(hasOffset)))),
		SRange(15, 45.0f, F_(offsetX)), SRange(15, 45.0f, F_(offsetY)), SRange(15, 45.0f, F_(offsetZ)),
	Else(),
		SetTo(F_(offsetX), 0), SetTo(F_(offsetY), 0), SetTo(F_(offsetZ), 0),
	EndIf(),
	Bit(F_(hasOrientation)),
	If(Set1(Fld(F_(hasOrientation)))),
		SRange(16, 1.01f, F_(orientationX)), SRange(16, 1.01f, F_(orientationY)),
		SRange(16, 1.01f, F_(orientationZ)), SRange(16, 1.01f, F_(orientationW)),
	Else(),
		SetTo(F_(orientationX), 0), SetTo(F_(orientationY), 0), SetTo(F_(orientationZ), 0), SetTo(F_(orientationW), 1),
	EndIf(),
	U(8, F_(attachPoint)), U(17, F_(attachOptions)),
	Bit(F_(hasAngles)),
	If(Set0(Fld(F_(hasAngles)))), End(), EndIf(),
	SRange(8, 6.28319f, F_(angle1)), SRange(8, 6.28319f, F_(angle2)))

KY_NODE_PROGRAM(CPedScriptGameStateDataNode, U(4, F_(populationType)))

KY_NODE_PROGRAM(CPlayerAppearanceDataNode, U(32, F_(modelHash)))

// 19.144: train and heli
KY_NODE_PROGRAM(CTrainGameStateDataNode,
	U(13, F_(engineCarriageId)), U(13, F_(nextCarriageId)), U(13, F_(linkedCarriageId)),
	SRange(32, 1000.0f, F_(signedValue)),
	U(8, F_(value8A)), U(8, F_(carriageIndex)), U(8, F_(value8B)),
	SRange(8, 30.0f, F_(smallSignedValue)),
	U(3, F_(value3)),
	Bit(F_(isEngine)), Bit(F_(trainFlag1)), Bit(F_(trainFlag2)), Bit(F_(trainFlag3)), Bit(F_(trainFlag4)), Bit(F_(trainFlag5)),
	BUILD_(2372), Bit(F_(trainFlag6)), Bit(F_(trainFlag7)), Bit(F_(trainFlag8)), EndIf(),
	Bit(F_(trainFlag9)))

KY_NODE_PROGRAM(CHeliHealthDataNode,
	U(17, F_(mainRotorHealth)), U(17, F_(rearRotorHealth)),
	Bit(F_(isTailBoomBroken)), Bit(F_(isTailBoomBreakable)),
	Bit(F_(hasDamageValues)),
	If(Set1(Fld(F_(hasDamageValues)))), U(17, F_(bodyHealth)), U(17, F_(gasTankHealth)), U(17, F_(engineHealth)), EndIf(),
	SRange(11, 100.0f, F_(mainRotorDamageScale)), SRange(11, 100.0f, F_(rearRotorDamageScale)), SRange(11, 100.0f, F_(tailRotorDamageScale)),
	Bit(F_(disableExplodeFromBodyDamage)))

KY_NODE_PROGRAM(CHeliControlDataNode,
	SRange(8, 1.0f, F_(yawControl)), SRange(8, 1.0f, F_(pitchControl)), SRange(8, 1.0f, F_(rollControl)),
	U(8, F_(throttleControl), 0.003921569f * 2.0f),
	Bit(F_(isEngineOff)),
	Bit(F_(hasLandingGear)),
	If(Set1(Fld(F_(hasLandingGear)))), U(3, F_(landingGearState)), EndIf(),
	Bit(F_(hasThrusters)),
	If(Set1(Fld(F_(hasThrusters)))), SRange(9, 1.0f, F_(thrusterSideRcsThrottle)), SRange(9, 1.0f, F_(thrusterThrottle)), EndIf(),
	Bit(F_(controlFlagA)), Bit(F_(controlFlagB)))

#undef COMPRESSED_ROTATION_
#undef SECTOR_OFFSETS_
#undef WORLD_POS_
#undef BUILD_
#undef NZ_
#undef R_
#undef FAT_
#undef F_
#undef KY_NODE_PROGRAM
}
