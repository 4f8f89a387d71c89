/*
 * Describes how the bits of each rdr3 node body map to the fields of its record, as ordered lists
 * of steps. A flag bit lands in a field or a register, and the If after it picks which steps
 * follow. Where a body can leave fields out, the other branch often sets them to fixed values, so
 * the record does not keep those of an earlier parse. The accessors in Rdr3SyncTree.h then read
 * the finished records.
 */
#pragma once

// The wire layouts of the rdr3 data nodes whose fields the server reads, as
// field programs (NodeProgram.h). The classes read as the gta5 ones keep the
// gta5 programs (NodePrograms.h); the object sector node borrows the sector
// node's. A register gate's second argument is its encode rule.

#include "stateengine/src/sync/NodePrograms.h"
#include "staterdr3/src/sync/Rdr3DataNodes.h"

#include <type_traits>

namespace ky::sync
{
namespace programs
{
// The signed map coordinates and their heights: z is h x 4416 / (2^n - 1)
// - 1700 for 19 bits and h x 4416 / 2^31 - 1700 for 31 bits.
constexpr float kMapRange = 27648.0f;
// The step of a 31-bit height: a raw 2^30 gives about 2208 - 1700 = 508, and the largest raw value
// comes out near 2716.
constexpr float kHeight31 = 2.0563602e-06f;
// The range of the angle fields, which are therefore radians; the rotation and heading natives
// convert to degrees.
constexpr float kTwoPi = 6.2831855f;
}

// The Rdr3 prefix keeps a program's name apart from that of a gta5 class with the same name, such
// as CVehicleSteeringDataNode.
#define KY_RDR3_NODE_PROGRAM(Node, ...) KY_NODE_PROGRAM_OF(Rdr3##Node, rdr3::Node, __VA_ARGS__)
#define F_(member) KY_FIELD(N, member)
// Refers to one array element by byte offset: values[2] of the herd record is 2 x 4 = 8 bytes past
// the array's start. The index is not checked against the array's length. Subscripting yields a
// reference type, so it is stripped before the field type is looked up.
#define AT_(member, index) \
	::ky::sync::FieldRef{ uint16_t(__builtin_offsetof(N, member) + (index) * sizeof(N::member[0])), \
		::ky::sync::FieldTypeOf<std::remove_cvref_t<decltype(N::member[0])>>(), 0 }
// A register holds a bit the record has no field for. The boat program reuses register 1, so each
// gate must be tested before the next BitR overwrites it.
#define R_(n) Reg(n)
#define NZ_(field) Is(Fld(field), Compare::Ne, 0)
// Lets a gate bit be derived from a value that is not itself on the wire. Camera mode 2 gives gate
// 0 clear and gate 1 set, and on reading, SetTo turns that path back into mode 2.
#define EQ_(field, value) Is(Fld(field), Compare::Eq, value)

// Steps follow wire order, not member order, so swapping two misreads the body. The longest path
// also sets the class's entry in Rdr3NodeBytes.h: 32 + 4 = 36 bits, and 36 / 8 + 1 = 5 bytes.
KY_RDR3_NODE_PROGRAM(CVehicleCreationDataNode,
	U(32, F_(modelHash)), U(4, F_(popType)))

KY_RDR3_NODE_PROGRAM(CPedCreationInfoDataNode,
	U(4, F_(popType)), U(32, F_(modelHash)))

KY_RDR3_NODE_PROGRAM(CPlayerModelDataNode,
	U(32, F_(modelHash)))

KY_RDR3_NODE_PROGRAM(CDoorCreationDataNode,
	SRange(31, kMapRange, F_(positionX)), SRange(31, kMapRange, F_(positionY)),
	U(31, F_(positionZ), kHeight31, -1700.0f),
	Drop(32))

KY_RDR3_NODE_PROGRAM(CPropSetCreationDataNode,
	U(32, F_(hash)),
	Bit(F_(hasShortValue)),
	If(Set1(Fld(F_(hasShortValue)))), U(16, F_(shortValue)), Else(), SetTo(F_(shortValue), 0), EndIf(),
	Bit(F_(atOrigin)),
	If(Set0(Fld(F_(atOrigin)))),
		SRange(31, kMapRange, F_(positionX)), SRange(31, kMapRange, F_(positionY)),
		U(31, F_(positionZ), kHeight31, -1700.0f),
	Else(),
		SetTo(F_(positionX), 0), SetTo(F_(positionY), 0), SetTo(F_(positionZ), 0),
	EndIf(),
	U(4, F_(value4)),
	SRange(31, kTwoPi, F_(angle)),
	SRange(31, 1200.0f, F_(distance)),
	U(3, F_(value3)),
	Bit(F_(flag)),
	Bit(F_(hasLink)),
	If(Set1(Fld(F_(hasLink)))),
		U(13, F_(objectId)), U(32, F_(linkValue)),
		Bit(F_(hasLinkSub)),
		If(Set1(Fld(F_(hasLinkSub)))), U(4, F_(linkSub)), Else(), SetTo(F_(linkSub), 255), EndIf(),
	Else(),
		SetTo(F_(objectId), 0), SetTo(F_(linkValue), 0), SetTo(F_(hasLinkSub), 0), SetTo(F_(linkSub), 255),
	EndIf())

// A near projectile lies in sector (512, 512, 0) and carries a coarser
// position; a far one its sector and a finer position.
KY_RDR3_NODE_PROGRAM(CWorldProjectileDataNode,
	BitR(0, WhenAll(EQ_(F_(sectorX), 512), EQ_(F_(sectorY), 512), EQ_(F_(sectorZ), 0))),
	If(Set1(R_(0))),
		Skip(1),
		SetTo(F_(sectorX), 512), SetTo(F_(sectorY), 512), SetTo(F_(sectorZ), 0),
		U(16, F_(positionX), 17.0f / 65535.0f), U(16, F_(positionY), 17.0f / 65535.0f),
		U(10, F_(positionZ), 8.0f / 1023.0f),
	Else(),
		U(10, F_(sectorX)), U(10, F_(sectorY)), U(6, F_(sectorZ)),
		U(20, F_(positionX), 54.0f / 1048575.0f), U(20, F_(positionY), 54.0f / 1048575.0f),
		U(20, F_(positionZ), 69.0f / 1048575.0f),
	EndIf())

// The sector node's record at the same offsets, so its program too.
template<>
inline constexpr std::span<const Step> kNodeProgram<rdr3::CObjectSectorDataNode> = kNodeProgram<CSectorDataNode>;

// The gate is set when at least one value is nonzero, giving 19 + 1 + 3 + 22 = 45 bits, against 20
// when all are zero. Full raw values decode to 5, 300 and 20. Clearing the values in the other
// branch makes HerdPosition answer the same point as NoPosition.
KY_RDR3_NODE_PROGRAM(CHerdPositionNode,
	Drop(19),
	BitR(0, WhenAny(NZ_(AT_(values, 0)), NZ_(AT_(values, 1)), NZ_(AT_(values, 2)))),
	If(Set1(R_(0))),
		Drop(3),
		U(6, AT_(values, 0), 5.0f / 63.0f), U(10, AT_(values, 1), 300.0f / 1023.0f), U(6, AT_(values, 2), 20.0f / 63.0f),
	Else(),
		SetTo(AT_(values, 0), 0), SetTo(AT_(values, 1), 0), SetTo(AT_(values, 2), 0),
	EndIf())

KY_RDR3_NODE_PROGRAM(CBoatGameStateDataNode,
	Bit(F_(positionsFlag)),
	If(Set1(Fld(F_(positionsFlag)))), Drop(19), Drop(19), Drop(19), Drop(19), Drop(19), Drop(19), EndIf(),
	Drop(2),
	Skip(1), Skip(1), Skip(1), Skip(1), Skip(1), Skip(1),
	If(BuildAtLeast(1355)), Skip(1), EndIf(),
	BitR(1),
	If(Set1(R_(1))), BitR(2), If(Set0(R_(2))), Drop(16), EndIf(), EndIf(),
	BitR(1),
	If(Set1(R_(1))), Drop(4), Drop(2), Skip(1), Skip(1), EndIf(),
	BitR(1, WhenAny(NZ_(F_(unitValue)), NZ_(F_(unitValueFlag)))),
	If(Set1(R_(1))),
		SRange(8, 1.0f, F_(unitValue)), Bit(F_(unitValueFlag)),
	Else(),
		SetTo(F_(unitValue), 0), SetTo(F_(unitValueFlag), 0),
	EndIf())

KY_RDR3_NODE_PROGRAM(CPhysicalGameStateDataNode,
	Bit(F_(flag1)), Bit(F_(flag2)), Bit(F_(flag3)),
	Bit(F_(hasValue)),
	If(Set1(Fld(F_(hasValue)))), U(3, F_(value)), Else(), SetTo(F_(value), 0), EndIf())

KY_RDR3_NODE_PROGRAM(CVehicleSteeringDataNode,
	SRange(10, 1.0f, F_(steeringAngle)))

KY_RDR3_NODE_PROGRAM(CPedHeadingDataNode,
	SRange(8, kTwoPi, F_(currentHeading)), SRange(8, kTwoPi, F_(desiredHeading)))

KY_RDR3_NODE_PROGRAM(CPlayerCameraStateDataNode,
	BitR(0, When(EQ_(F_(mode), 1))),
	If(Set1(R_(0))),
		Skip(1),
		SRange(19, kMapRange, F_(positionX)), SRange(19, kMapRange, F_(positionY)),
		U(19, F_(positionZ), kWorldZ, -1700.0f),
		SetTo(F_(mode), 1),
	Else(),
		BitR(1, When(EQ_(F_(mode), 2))),
		Skip(1),
		If(Set1(R_(1))),
			SRange(19, 16000.0f, F_(offsetX)), SRange(19, 16000.0f, F_(offsetY)), SRange(19, 16000.0f, F_(offsetZ)),
			SetTo(F_(mode), 2),
		Else(),
			SetTo(F_(mode), 0),
		EndIf(),
	EndIf(),
	SRange(10, kTwoPi, F_(angleX)), SRange(10, kTwoPi, F_(angleZ)))

#undef EQ_
#undef NZ_
#undef R_
#undef AT_
#undef F_
#undef KY_RDR3_NODE_PROGRAM
}
