/*
 * Runs a node's step array against a bit buffer, one way to fill a record and the other way to
 * write it out. Both directions build a Machine that holds the registers and the loop stack, let
 * Flow deal with control steps, and treat data steps in a switch of their own. Values travel
 * between record, registers and bits as doubles: Load and Store convert at the record side,
 * Decoded and Quantised at the bit side. Jumps must already be resolved in the steps, because Flow
 * follows them as given.
 */
#include "stateengine/src/sync/NodeProgram.h"

#include "core/GameModeFlags.h"
#include "stateengine/src/sync/SyncTreeBase.h"
#include "stateengine/src/sync/WireWidth.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ky::sync
{
namespace
{
// A double holds every 32-bit integer and every float exactly, so a value goes from Load through a
// register to Store unchanged. With stride 0 the loop index has no effect; stride 4 and index 3
// reach 12 bytes past the offset.
double Load(const void* record, const FieldRef& field, uint32_t index)
{
	const uint8_t* at = static_cast<const uint8_t*>(record) + field.offset + size_t(field.stride) * index;
	switch (field.type)
	{
		case FieldType::Bool:
			return *reinterpret_cast<const bool*>(at) ? 1 : 0;
		case FieldType::U8:
			return *at;
		case FieldType::U16:
			return *reinterpret_cast<const uint16_t*>(at);
		case FieldType::I16:
			return *reinterpret_cast<const int16_t*>(at);
		case FieldType::U32:
			return *reinterpret_cast<const uint32_t*>(at);
		case FieldType::I32:
			return *reinterpret_cast<const int32_t*>(at);
		case FieldType::F32:
			return *reinterpret_cast<const float*>(at);
		case FieldType::None:
			break;
	}
	return 0;
}

// Integers pass through int64_t so that negative values wrap to the field's width: -1 becomes
// 65535 in a U16 field. Converting -1.0 straight to an unsigned type is undefined in C++.
void Store(void* record, const FieldRef& field, uint32_t index, double value)
{
	uint8_t* at = static_cast<uint8_t*>(record) + field.offset + size_t(field.stride) * index;
	switch (field.type)
	{
		case FieldType::Bool:
			*reinterpret_cast<bool*>(at) = value != 0;
			break;
		case FieldType::U8:
			*at = uint8_t(int64_t(value));
			break;
		case FieldType::U16:
			*reinterpret_cast<uint16_t*>(at) = uint16_t(int64_t(value));
			break;
		case FieldType::I16:
			*reinterpret_cast<int16_t*>(at) = int16_t(int64_t(value));
			break;
		case FieldType::U32:
			*reinterpret_cast<uint32_t*>(at) = uint32_t(int64_t(value));
			break;
		case FieldType::I32:
			*reinterpret_cast<int32_t*>(at) = int32_t(int64_t(value));
			break;
		case FieldType::F32:
			*reinterpret_cast<float*>(at) = float(value);
			break;
		case FieldType::None:
			break;
	}
}

int EffectiveWidth(const Step& step)
{
	return WireWidth(step.width);
}

uint64_t Mask(int width)
{
	return width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1;
}

// The value a field's raw bits stand for, in single precision where the
// field is a float.
double Decoded(const Step& step, uint32_t raw, int width)
{
	switch (step.encoding)
	{
		case Encoding::Bit:
			return raw & 1;
		case Encoding::Unsigned:
			if (step.factor != 0)
			{
				return float(raw) * step.factor + step.bias;
			}
			return raw;
		case Encoding::Signed:
		case Encoding::SignedRange:
		{
			// Sign and magnitude, not two's complement: with width 4, raw 1011 has magnitude 3 and
			// the sign bit set, so it decodes to -3.
			int64_t magnitude = raw & Mask(width - 1);
			int64_t value = ((raw >> (width - 1)) & 1) ? -magnitude : magnitude;
			if (step.encoding == Encoding::SignedRange)
			{
				return float(value) / float(Mask(width - 1)) * step.factor;
			}
			if (step.factor != 0)
			{
				return float(value) * step.factor;
			}
			return double(value);
		}
	}
	return 0;
}

// A whole code for a scaled value, kept where the field's codes and their
// neighbours are: a script may give NaN (no code: 0) or a value no 64-bit
// integer holds.
int64_t CodeOf(double scaled, int64_t limit, bool rounded)
{
	if (std::isnan(scaled))
	{
		return 0;
	}
	scaled = std::clamp(scaled, -double(limit) - 1.0, double(limit) + 1.0);
	return rounded ? std::llround(scaled) : int64_t(scaled);
}

// The raw bits for a value: the nearest step, then the neighbour that
// decodes to the value exactly when there is one.
uint32_t Quantised(const Step& step, double value, int width)
{
	if (step.encoding == Encoding::Bit)
	{
		return value != 0;
	}
	bool isSigned = step.encoding != Encoding::Unsigned;
	int magnitudeWidth = isSigned ? width - 1 : width;
	int64_t limit = int64_t(Mask(std::min(magnitudeWidth, 32)));
	bool negative = isSigned && value < 0;
	double magnitude = isSigned ? std::fabs(value) : value;
	int64_t code = 0;
	if (step.encoding == Encoding::SignedRange)
	{
		code = CodeOf(magnitude / step.factor * double(Mask(width - 1)), limit, true);
	}
	else if (step.factor != 0)
	{
		code = CodeOf((magnitude - step.bias) / step.factor, limit, true);
	}
	else
	{
		if (!isSigned)
		{
			// A negative or wide value keeps its low bits, as the field's width
			// cuts it.
			constexpr int64_t kWide = std::numeric_limits<int64_t>::max() / 2;
			// -1 in an 8-bit field gives 255, and 300 gives 44.
			return uint32_t(uint64_t(CodeOf(value, kWide, false)) & Mask(std::min(width, 32)));
		}
		code = CodeOf(magnitude, limit, false);
	}
	auto pack = [&](int64_t c) {
		c = std::clamp<int64_t>(c, 0, limit);
		uint64_t bits = uint64_t(c);
		// Code 0 gets no sign bit, so a small negative value that rounds to 0 is written as plain
		// 0.
		if (negative && c != 0)
		{
			bits |= uint64_t(1) << magnitudeWidth;
		}
		return uint32_t(bits);
	};
	// The division can land one code off in floating point, hence the neighbours. For -1.0 with
	// width 10 and factor 0.03125 the code is 32, packed with the sign as 544, which decodes to
	// -1.0 again. The second comparison serves integers that single precision cannot hold, such as
	// 16777217.
	for (int64_t candidate : { code, code - 1, code + 1 })
	{
		uint32_t raw = pack(candidate);
		if (Decoded(step, raw, width) == double(float(value)) || Decoded(step, raw, width) == value)
		{
			return raw;
		}
	}
	return pack(code);
}

// Shared program-counter walk of decode and encode.
struct Machine
{
	std::span<const Step> program;
	BitBuffer& buffer;
	double regs[kRegisterCount] = {};

	struct LoopFrame
	{
		uint32_t count;
		uint32_t index;
	};
	// A program may have at most four loops open at once.
	LoopFrame loops[4] = {};
	int depth = 0;

	uint32_t Index() const
	{
		// The innermost loop counts. Outside loops the index is 0, so a strided field then names
		// its first entry.
		return depth > 0 ? loops[depth - 1].index : 0;
	}

	double Value(const Operand& operand, const void* record) const
	{
		switch (operand.kind)
		{
			case OperandKind::Field:
				return Load(record, operand.field, Index());
			case OperandKind::Register:
				return regs[operand.reg];
			case OperandKind::Constant:
				return operand.constant;
			case OperandKind::Build:
				return EnforcedBuild();
			case OperandKind::None:
				break;
		}
		return 0;
	}

	bool Holds(const Cond& cond, const void* record) const
	{
		// Without this test an empty condition would hold under Join::All, and a register read
		// with no encode rule would write 1 instead of 0.
		if (cond.count == 0)
		{
			return false;
		}
		for (int i = 0; i < cond.count; ++i)
		{
			const Clause& c = cond.clauses[i];
			double a = Value(c.a, record);
			bool result = false;
			switch (c.op)
			{
				case Compare::Eq:
					result = a == c.b;
					break;
				case Compare::Ne:
					result = a != c.b;
					break;
				case Compare::Ge:
					result = a >= c.b;
					break;
				case Compare::Le:
					result = a <= c.b;
					break;
				case Compare::BitAtIndex:
					// The clause's b plays no part here. A mask of 5 holds at indexes 0 and 2.
					result = ((uint64_t(int64_t(a)) >> Index()) & 1) != 0;
					break;
			}
			if (cond.join == Join::Any && result)
			{
				return true;
			}
			if (cond.join == Join::All && !result)
			{
				return false;
			}
		}
		return cond.join == Join::All;
	}

	// Control-flow steps: moves pc and answers true, or answers false for a
	// data step.
	bool Flow(const Step& s, size_t& pc, const void* record)
	{
		switch (s.op)
		{
			case Op::If:
				pc = Holds(s.cond, record) ? pc + 1 : s.jump;
				return true;
			case Op::Else:
				pc = s.jump;
				return true;
			case Op::EndIf:
				++pc;
				return true;
			case Op::Loop:
			{
				double count = Value(s.operand, record);
				// A NaN, zero or negative count gives no passes, and the division drops the
				// remainder: 20 with divisor 8 runs twice. EndLoop jumps back to the first body
				// step, not to this one, so the count is evaluated once and the body may overwrite
				// the register it came from.
				uint32_t times = count > 0 ? uint32_t(int64_t(count)) / s.divisor : 0;
				if (times == 0)
				{
					pc = s.jump;
				}
				else
				{
					loops[depth++] = { times, 0 };
					++pc;
				}
				return true;
			}
			case Op::EndLoop:
				if (++loops[depth - 1].index < loops[depth - 1].count)
				{
					pc = s.jump;
				}
				else
				{
					--depth;
					++pc;
				}
				return true;
			case Op::End:
				pc = program.size();
				return true;
			default:
				return false;
		}
	}
};

void SkipInPlace(BitBuffer& buffer, int bits)
{
	// A skip stops at the end of the buffer: with 3 bits left, skipping 6 moves by 3.
	int64_t end = int64_t(buffer.GetSize()) * 8;
	int64_t at = buffer.GetCurrentBit();
	if (at < end)
	{
		buffer.SetCurrentBit(int32_t(std::min<int64_t>(at + bits, end)));
	}
}

void WriteZeros(BitBuffer& buffer, int bits)
{
	// Byte-sized pieces: never the widened 13-bit width.
	while (bits > 0)
	{
		int chunk = std::min(bits, 8);
		buffer.WriteBits(chunk, 0);
		bits -= chunk;
	}
}
}

int EnforcedBuild()
{
	// The static is set on the first call, so a build number that changes later is not seen.
	static const int build = GetEnforcedGameBuildNumber();
	return build;
}

void DecodeNode(std::span<const Step> program, void* record, BitBuffer& buffer, SyncParseState* state)
{
	// Fields that no executed step stores keep what the record held on entry. Programs use this:
	// the wanted node copies the old timeInPursuit to timeInPrevPursuit before setting it to -1.
	Machine m{ program, buffer };
	size_t pc = 0;
	while (pc < program.size())
	{
		const Step& s = program[pc];
		if (m.Flow(s, pc, record))
		{
			continue;
		}
		switch (s.op)
		{
			case Op::Read:
			{
				double value = 0;
				if (s.encoding == Encoding::Bit)
				{
					value = buffer.ReadBit() ? 1 : 0;
				}
				else
				{
					int width = EffectiveWidth(s);
					uint32_t raw = 0;
					buffer.ReadBits(&raw, width);
					value = Decoded(s, raw, width);
				}
				if (s.reg >= 0)
				{
					m.regs[s.reg] = value;
				}
				if (s.field.type != FieldType::None)
				{
					Store(record, s.field, m.Index(), value);
				}
				break;
			}
			case Op::Skip:
				SkipInPlace(buffer, s.width);
				break;
			case Op::Set:
				Store(record, s.field, m.Index(), s.constant);
				break;
			case Op::Copy:
				Store(record, s.field, m.Index(), m.Value(s.operand, record));
				break;
			case Op::Subtract:
			{
				// Unsigned subtraction wraps, so a difference across a counter wrap stays small: 5
				// minus 4294967291 gives 10.
				uint32_t a = uint32_t(int64_t(m.Value(s.operand, record)));
				uint32_t b = uint32_t(int64_t(m.Value(s.operand2, record)));
				Store(record, s.field, m.Index(), double(int32_t(a - b)));
				break;
			}
			case Op::Advance:
				buffer.SetCurrentBit(buffer.GetCurrentBit() + int32_t(m.Value(s.operand, record)));
				break;
			case Op::PositionParsed:
				if (state != nullptr && state->entity != nullptr && state->entity->syncTree)
				{
					state->entity->syncTree->OnPositionNodeParsed();
				}
				break;
			default:
				break;
		}
		++pc;
	}
}

void EncodeNode(std::span<const Step> program, const void* record, BitBuffer& buffer)
{
	// Set, Copy, Subtract and PositionParsed write no bits and reach the default case below. Field
	// conditions therefore test the record exactly as it was passed in.
	Machine m{ program, buffer };
	size_t pc = 0;
	while (pc < program.size())
	{
		const Step& s = program[pc];
		if (m.Flow(s, pc, record))
		{
			continue;
		}
		switch (s.op)
		{
			case Op::Read:
			{
				int width = EffectiveWidth(s);
				uint32_t raw = 0;
				if (s.field.type != FieldType::None)
				{
					raw = Quantised(s, Load(record, s.field, m.Index()), width);
				}
				else if (s.reg >= 0)
				{
					// A rule that holds writes 1 whatever the width, so a two-bit register read
					// sends 01.
					raw = m.Holds(s.cond, record) ? 1 : 0;
				}
				if (s.encoding == Encoding::Bit)
				{
					buffer.WriteBit(raw != 0);
				}
				else if (s.width > 32)
				{
					WriteZeros(buffer, s.width);
				}
				else
				{
					buffer.WriteBits(width, raw);
				}
				if (s.reg >= 0)
				{
					// Later tests use this register, so it takes the value a reader would decode
					// from the bits just written, and both follow the same branches.
					m.regs[s.reg] = Decoded(s, raw, width);
				}
				break;
			}
			case Op::Skip:
				for (int i = 0; i < s.width; ++i)
				{
					buffer.WriteBit(false);
				}
				break;
			case Op::Advance:
				WriteZeros(buffer, int(m.Value(s.operand, record)));
				break;
			default:
				break;
		}
		++pc;
	}
}
}
