#pragma once

// Data nodes are described, not coded: each node's wire layout is a field
// program, a flat constexpr array of steps that one interpreter runs to
// decode a node body into its record and to encode a record into node bits.
//
// A program is written as a list of steps with structured markers (If / Else
// / EndIf, Loop / EndLoop); Link() resolves the jumps at compile time, so the
// interpreter is a plain program-counter loop with no recursion.
//
// Values that have no record field (gates, counts, dropped values) go to a
// few scratch registers. Encoding writes each field from the record; a
// register read writes the value its encode rule gives (a condition over the
// record, or 0), and dropped values are written as zero bits.

#include "BitBuffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace ky::sync
{
enum class FieldType : uint8_t
{
	None,
	Bool,
	U8,
	U16,
	U32,
	I16,
	I32,
	F32,
};

// A record field: byte offset in the record, type, and the stride between
// entries when the field is indexed by the enclosing loop (0: not indexed).
struct FieldRef
{
	uint16_t offset = 0;
	FieldType type = FieldType::None;
	uint16_t stride = 0;
};

template<typename T>
constexpr FieldType FieldTypeOf()
{
	if constexpr (std::is_same_v<T, bool>)
		return FieldType::Bool;
	else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, char>)
		return FieldType::U8;
	else if constexpr (std::is_same_v<T, uint16_t>)
		return FieldType::U16;
	else if constexpr (std::is_same_v<T, int16_t>)
		return FieldType::I16;
	else if constexpr (std::is_same_v<T, uint32_t>)
		return FieldType::U32;
	else if constexpr (std::is_same_v<T, int32_t>)
		return FieldType::I32;
	else if constexpr (std::is_same_v<T, float>)
		return FieldType::F32;
	else
		static_assert(sizeof(T) == 0, "unsupported record field type");
}

constexpr int kRegisterCount = 6;

enum class OperandKind : uint8_t
{
	None,
	Field,
	Register,
	Constant,
	Build,
};

struct Operand
{
	OperandKind kind = OperandKind::None;
	FieldRef field{};
	int8_t reg = -1;
	double constant = 0;
};

enum class Compare : uint8_t
{
	Eq,
	Ne,
	Ge,
	Le,
	// bit (loop index) of the operand is set
	BitAtIndex,
};

struct Clause
{
	Operand a{};
	Compare op = Compare::Ne;
	double b = 0;
};

enum class Join : uint8_t
{
	All,
	Any,
};

// Up to four clauses joined by all-of or any-of; no clause means false.
struct Cond
{
	std::array<Clause, 4> clauses{};
	uint8_t count = 0;
	Join join = Join::All;
};

enum class Op : uint8_t
{
	Read,     // a field: into a record field and/or a register, or dropped
	Skip,     // k bits read in place
	Set,      // field = constant
	Copy,     // field = operand
	Subtract, // field = reg a - reg b as 32-bit arithmetic
	Advance,  // position moves on by an operand's value
	PositionParsed,
	If,
	Else,
	EndIf,
	Loop, // body runs operand times (divided by `divisor`)
	EndLoop,
	End,
};

enum class Encoding : uint8_t
{
	Bit,          // one bit read in place
	Unsigned,     // uN, optionally times factor plus bias
	Signed,       // sN, optionally times factor
	SignedRange,  // sN/R: the signed quantised float
};

struct Step
{
	Op op = Op::End;
	Encoding encoding = Encoding::Unsigned;
	uint8_t width = 0;
	int8_t reg = -1;
	FieldRef field{};
	float factor = 0; // 0: an integer value
	float bias = 0;
	uint8_t divisor = 1;
	Operand operand{};
	Operand operand2{};
	Cond cond{}; // If: the test; register reads: the encode rule
	double constant = 0;
	uint16_t jump = 0;
};

// Program construction helpers.
namespace prog
{
constexpr Operand Fld(FieldRef field)
{
	return Operand{ OperandKind::Field, field, -1, 0 };
}

constexpr Operand Reg(int reg)
{
	return Operand{ OperandKind::Register, {}, int8_t(reg), 0 };
}

constexpr Operand Const(double value)
{
	return Operand{ OperandKind::Constant, {}, -1, value };
}

constexpr Clause Is(Operand a, Compare op, double b)
{
	return Clause{ a, op, b };
}

constexpr Cond When(Clause c)
{
	Cond cond;
	cond.clauses[0] = c;
	cond.count = 1;
	return cond;
}

constexpr Cond WhenAll(Clause a, Clause b, Clause c = {}, Clause d = {})
{
	Cond cond;
	cond.clauses = { a, b, c, d };
	cond.count = c.a.kind == OperandKind::None ? 2 : (d.a.kind == OperandKind::None ? 3 : 4);
	cond.join = Join::All;
	return cond;
}

constexpr Cond WhenAny(Clause a, Clause b, Clause c = {}, Clause d = {})
{
	Cond cond = WhenAll(a, b, c, d);
	cond.join = Join::Any;
	return cond;
}

constexpr Cond Always()
{
	return When(Is(Const(1), Compare::Ne, 0));
}

// Operand is 1 (a flag or gate is set).
constexpr Cond Set1(Operand a)
{
	return When(Is(a, Compare::Ne, 0));
}

constexpr Cond Set0(Operand a)
{
	return When(Is(a, Compare::Eq, 0));
}

constexpr Cond BuildAtLeast(int build)
{
	return When(Is(Operand{ OperandKind::Build }, Compare::Ge, build));
}

constexpr Cond BitOfIndex(Operand mask)
{
	return When(Is(mask, Compare::BitAtIndex, 0));
}

// bit -> field
constexpr Step Bit(FieldRef field)
{
	Step s;
	s.op = Op::Read;
	s.encoding = Encoding::Bit;
	s.width = 1;
	s.field = field;
	return s;
}

// bit -> register; encoded as the rule says (0 without one)
constexpr Step BitR(int reg, Cond encodeRule = {})
{
	Step s = Bit({});
	s.reg = int8_t(reg);
	s.cond = encodeRule;
	return s;
}

// uN -> field, optionally times factor plus bias
constexpr Step U(int width, FieldRef field, float factor = 0, float bias = 0)
{
	Step s;
	s.op = Op::Read;
	s.encoding = Encoding::Unsigned;
	s.width = uint8_t(width);
	s.field = field;
	s.factor = factor;
	s.bias = bias;
	return s;
}

constexpr Step UR(int width, int reg, Cond encodeRule = {})
{
	Step s = U(width, {});
	s.reg = int8_t(reg);
	s.cond = encodeRule;
	return s;
}

// uN dropped
constexpr Step Drop(int width)
{
	return U(width, {});
}

// sN -> field, optionally times factor
constexpr Step S(int width, FieldRef field, float factor = 0)
{
	Step s = U(width, field, factor);
	s.encoding = Encoding::Signed;
	return s;
}

// sN times factor -> register (a dropped value that a later test reads)
constexpr Step SReg(int width, int reg, float factor)
{
	Step s = S(width, {}, factor);
	s.reg = int8_t(reg);
	return s;
}

// sN/R -> field
constexpr Step SRange(int width, float range, FieldRef field)
{
	Step s = U(width, field, range);
	s.encoding = Encoding::SignedRange;
	return s;
}

constexpr Step Skip(int bits)
{
	Step s;
	s.op = Op::Skip;
	s.width = uint8_t(bits);
	return s;
}

constexpr Step SetTo(FieldRef field, double value)
{
	Step s;
	s.op = Op::Set;
	s.field = field;
	s.constant = value;
	return s;
}

constexpr Step CopyTo(FieldRef field, Operand from)
{
	Step s;
	s.op = Op::Copy;
	s.field = field;
	s.operand = from;
	return s;
}

constexpr Step SubtractTo(FieldRef field, int regA, int regB)
{
	Step s;
	s.op = Op::Subtract;
	s.field = field;
	s.operand = Reg(regA);
	s.operand2 = Reg(regB);
	return s;
}

constexpr Step AdvanceBy(Operand by)
{
	Step s;
	s.op = Op::Advance;
	s.operand = by;
	return s;
}

constexpr Step PositionParsed()
{
	Step s;
	s.op = Op::PositionParsed;
	return s;
}

constexpr Step If(Cond cond)
{
	Step s;
	s.op = Op::If;
	s.cond = cond;
	return s;
}

constexpr Step Else()
{
	Step s;
	s.op = Op::Else;
	return s;
}

constexpr Step EndIf()
{
	Step s;
	s.op = Op::EndIf;
	return s;
}

constexpr Step Loop(Operand count, int divisor = 1)
{
	Step s;
	s.op = Op::Loop;
	s.operand = count;
	s.divisor = uint8_t(divisor);
	return s;
}

constexpr Step EndLoop()
{
	Step s;
	s.op = Op::EndLoop;
	return s;
}

constexpr Step End()
{
	Step s;
	s.op = Op::End;
	return s;
}

// Resolves the jumps of the structured markers: an If jumps past its Else
// (or to its EndIf) when false, an Else to its EndIf, a Loop past its
// EndLoop when the count is 0, an EndLoop back to the step after its Loop.
template<size_t N>
consteval std::array<Step, N> Link(std::array<Step, N> steps)
{
	std::array<uint16_t, 8> open{};
	int depth = 0;
	for (size_t i = 0; i < N; ++i)
	{
		Step& s = steps[i];
		switch (s.op)
		{
			case Op::If:
			case Op::Loop:
				open[depth++] = uint16_t(i);
				break;
			case Op::Else:
				steps[open[depth - 1]].jump = uint16_t(i + 1);
				open[depth - 1] = uint16_t(i);
				break;
			case Op::EndIf:
			{
				Step& opener = steps[open[--depth]];
				if (opener.op != Op::If && opener.op != Op::Else)
				{
					throw "EndIf without If";
				}
				opener.jump = uint16_t(i + 1);
				break;
			}
			case Op::EndLoop:
			{
				uint16_t at = open[--depth];
				if (steps[at].op != Op::Loop)
				{
					throw "EndLoop without Loop";
				}
				steps[at].jump = uint16_t(i + 1);
				s.jump = uint16_t(at + 1);
				break;
			}
			default:
				break;
		}
	}
	if (depth != 0)
	{
		throw "unclosed block";
	}
	return steps;
}
}

struct SyncParseState;

// Runs a program over the parse state's buffer from its current position.
void DecodeNode(std::span<const Step> program, void* record, BitBuffer& buffer, SyncParseState* state);

// Writes a record as node bits at the buffer's position.
void EncodeNode(std::span<const Step> program, const void* record, BitBuffer& buffer);

// The enforced game build, read once per process.
int EnforcedBuild();

// The program of a data node; empty for nodes kept as raw bits only.
template<typename Node>
inline constexpr std::span<const Step> kNodeProgram{};

template<typename Node>
constexpr bool HasNodeProgram()
{
	return !kNodeProgram<Node>.empty();
}
}

// Declares the program of a record type (used inside namespace ky::sync);
// Name is a plain identifier for it, Record the type, possibly qualified.
// Inside the steps N is the record type.
#define KY_NODE_PROGRAM_OF(Name, Record, ...) \
	namespace programs::Name##Program \
	{ \
		using N = Record; \
		inline constexpr auto kSteps = ::ky::sync::prog::Link(std::array{ __VA_ARGS__ }); \
	} \
	template<> \
	inline constexpr std::span<const Step> kNodeProgram<Record> = programs::Name##Program::kSteps;

#define KY_FIELD(Record, member) \
	::ky::sync::FieldRef{ uint16_t(__builtin_offsetof(Record, member)), ::ky::sync::FieldTypeOf<decltype(Record::member)>(), 0 }

// An array field indexed by the enclosing loop.
#define KY_FIELD_AT(Record, member) \
	::ky::sync::FieldRef{ uint16_t(__builtin_offsetof(Record, member)), \
		::ky::sync::FieldTypeOf<std::remove_cvref_t<decltype(Record::member[0])>>(), uint16_t(sizeof(Record::member[0])) }

// A member of a struct array indexed by the enclosing loop.
#define KY_FIELD_OF(Record, array, member) \
	::ky::sync::FieldRef{ uint16_t(__builtin_offsetof(Record, array) + __builtin_offsetof(std::remove_cvref_t<decltype(Record::array[0])>, member)), \
		::ky::sync::FieldTypeOf<decltype(std::remove_cvref_t<decltype(Record::array[0])>::member)>(), uint16_t(sizeof(Record::array[0])) }
