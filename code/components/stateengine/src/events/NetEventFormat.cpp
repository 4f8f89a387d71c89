/*
 * Decodes bit-packed event bodies into records and writes records as msgpack, both driven by the
 * tables of a Format. Parse takes the rows in order: Holds tests a row against slots that earlier
 * rows filled, ReadOne decodes a value, Finish adjusts it, and the result lands in a slot. Entry
 * lists recurse through ReadEntries back into Parse, and Serialize recurses the same way. A failed
 * read is not reported; it counts as a raw 0. Slots carry no type, so Serialize needs the Format
 * that filled the record.
 */
#include "stateengine/src/events/NetEventFormat.h"

#include "stateengine/src/sync/NodeProgram.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace ky::netevent
{
namespace
{
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

bool Holds(const Term& term, const Record& record)
{
	switch (term.test)
	{
		case Test::None:
			return true;
		case Test::Set:
			return record.slots[term.slot] != 0.0;
		case Test::Clear:
			return record.slots[term.slot] == 0.0;
		case Test::OneOf:
		{
			// The range test comes first because a shift by 32 or more is undefined. With the set
			// {0, 1, 2} the argument is 7: value 2 holds, value 3 does not. An unwritten slot
			// counts as 0.
			double value = record.slots[term.slot];
			return value >= 0.0 && value < 32.0 && (term.argument >> uint32_t(value) & 1) != 0;
		}
		case Test::BuildAtLeast:
			return sync::EnforcedBuild() >= int(term.argument);
		case Test::BuildBelow:
			return sync::EnforcedBuild() < int(term.argument);
		case Test::LengthHack:
			return IsLengthHack();
	}
	return false;
}

bool Holds(const Condition& condition, const Record& record)
{
	return Holds(condition.terms[0], record) && Holds(condition.terms[1], record);
}

uint32_t ReadUnsigned(NetEventBitReader& reader, int bits)
{
	uint32_t value = 0;
	// A failed read leaves value at its initial 0. Any width of 13 widens in length-hack mode, not
	// just that of an Id.
	reader.ReadBits(&value, bits);
	return value;
}

// The sign-and-magnitude integer; sign 1 with magnitude 0 is 0.
int64_t ReadSigned(NetEventBitReader& reader, int magnitudeBits)
{
	uint32_t sign = ReadUnsigned(reader, 1);
	int64_t magnitude = ReadUnsigned(reader, magnitudeBits);
	return sign ? -magnitude : magnitude;
}

float PositionScale(int bits, bool horizontal)
{
	// X and Y spend one of their bits on the sign. For 19 bits the steps are 27648/262143, about
	// 0.105, and 4416/524287, about 0.0084.
	return horizontal ? Multiplier(27648.0f, Mask(bits - 1)) : Multiplier(4416.0f, Mask(bits));
}

double Finish(const Row& row, double value)
{
	switch (row.post)
	{
		case Post::None:
			return value;
		case Post::Truncate:
			return std::trunc(value);
		case Post::Degrees:
			return double(float(value * kDegreesPerRadian));
		case Post::LowByte:
			return double(uint32_t(value) & 0xFF);
	}
	return value;
}

double ReadOne(const Row& row, int bits, int index, NetEventBitReader& reader, const Record& record)
{
	switch (row.encoding)
	{
		case Encoding::Unsigned:
			return double(ReadUnsigned(reader, bits));
		case Encoding::Id:
			return double(ReadUnsigned(reader, 13));
		case Encoding::Flag:
			return double(ReadUnsigned(reader, 1));
		case Encoding::Bit:
			return reader.ReadBit() ? 1.0 : 0.0;
		case Encoding::Signed:
			return double(ReadSigned(reader, bits));
		case Encoding::Float:
			// The raw number becomes a float before scaling, so raw values above 24 bits round
			// here; double arithmetic would give other low digits.
			return double(float(ReadUnsigned(reader, bits)) * row.scale - row.offset);
		case Encoding::SignedFloat:
			return double(float(ReadSigned(reader, bits)) * row.scale);
		case Encoding::Position:
			if (index < 2)
			{
				return double(float(ReadSigned(reader, bits - 1)) * PositionScale(bits, true));
			}
			return double(float(ReadUnsigned(reader, bits)) * PositionScale(bits, false) - 1700.0f);
		case Encoding::Constant:
			return double(row.scale);
		case Encoding::Copy:
			return record.slots[row.source + index];
		case Encoding::Skip:
		case Encoding::Entries:
			break;
	}
	return 0.0;
}

void ReadEntries(const Format& format, const Row& row, NetEventBitReader& reader, Record& record)
{
	auto& list = record.lists[row.list];
	const Format& entry = *format.lists[row.list].entry;
	// The reference from emplace_back is used within one call only, so later growth of the list
	// cannot leave it dangling.
	auto readEntry = [&] {
		Record& item = list.emplace_back();
		Parse(entry, reader, item);
	};
	if (row.count == 0)
	{
		// Entries beyond the cap stay unread, so a row placed after this one would start inside
		// them.
		uint32_t count = std::min<uint32_t>(ReadUnsigned(reader, row.bits), row.source);
		for (uint32_t i = 0; i < count; ++i)
		{
			readEntry();
		}
		return;
	}
	for (int i = 0; i < row.count; ++i)
	{
		// A clear gate adds nothing, so the list has no gaps and an index in it is not the wire
		// position.
		if (reader.ReadBit())
		{
			readEntry();
		}
	}
}
}

// The record must be fresh, since shifted rows add to their slot and entries append to their list.
// A row whose condition fails consumes no bits.
void Parse(const Format& format, NetEventBitReader& reader, Record& record)
{
	for (const Row& row : format.body)
	{
		if (!Holds(row.when, record))
		{
			// A zero "otherwise" must not clear what an earlier row of the
			// same field stored.
			if (row.slot != kNoSlot && row.otherwise != 0.0f)
			{
				for (int i = 0; i < row.count; ++i)
				{
					record.slots[row.slot + i] = row.otherwise;
				}
			}
			continue;
		}
		// alternateBits is checked first because a default alternateWhen always holds and would
		// select a width of 0.
		const int bits = (row.alternateBits != 0 && Holds(row.alternateWhen, record)) ? row.alternateBits : row.bits;
		if (row.encoding == Encoding::Skip)
		{
			for (int i = 0; i < row.count; ++i)
			{
				ReadUnsigned(reader, bits);
			}
			continue;
		}
		if (row.encoding == Encoding::Entries)
		{
			ReadEntries(format, row, reader, record);
			continue;
		}
		for (int i = 0; i < row.count; ++i)
		{
			double value = Finish(row, ReadOne(row, bits, i, reader, record));
			if (row.slot == kNoSlot)
			{
				continue;
			}
			if (row.shift != 0)
			{
				record.slots[row.slot + i] += std::ldexp(value, row.shift);
			}
			else
			{
				record.slots[row.slot + i] = value;
			}
		}
	}
}

void PackFloat(msgpack::packer<msgpack::sbuffer>& packer, float value)
{
	// The limits are 2^64 and -2^63, tested before the casts because converting an out-of-range
	// float is undefined. NaN fails both tests and goes out as a float.
	constexpr float kUnsignedLimit = 18446744073709551616.0f;
	constexpr float kSignedLimit = -9223372036854775808.0f;
	if (value >= 0.0f && value < kUnsignedLimit && float(uint64_t(value)) == value)
	{
		packer.pack_uint64(uint64_t(value));
	}
	else if (value < 0.0f && value >= kSignedLimit && float(int64_t(value)) == value)
	{
		packer.pack_int64(int64_t(value));
	}
	else
	{
		packer.pack_float(value);
	}
}

void Serialize(const Format& format, const Record& record, msgpack::packer<msgpack::sbuffer>& packer)
{
	if (format.shape == Shape::WrappedList)
	{
		const Format& entry = *format.lists[0].entry;
		packer.pack_array(1);
		packer.pack_array(uint32_t(record.lists[0].size()));
		for (const Record& item : record.lists[0])
		{
			Serialize(entry, item, packer);
		}
		return;
	}
	packer.pack_map(uint32_t(format.payload.size()));
	for (const Key& key : format.payload)
	{
		packer.pack(key.name);
		// For list keys, slot is a list number or unused, so no slot is read.
		const double value = key.type == KeyType::List || key.type == KeyType::IdList ? 0.0 : record.slots[key.slot];
		switch (key.type)
		{
			case KeyType::Int:
				// Going through int64 and uint32 wraps instead of overflowing: 4294967295 becomes
				// -1, and -5 stays -5.
				packer.pack_int32(int32_t(uint32_t(int64_t(value))));
				break;
			case KeyType::Uint:
				packer.pack_uint32(uint32_t(int64_t(value)));
				break;
			case KeyType::Uint64:
				packer.pack_uint64(uint64_t(value));
				break;
			case KeyType::U16:
				packer.pack_uint16(uint16_t(int64_t(value)));
				break;
			case KeyType::U8:
				packer.pack_uint8(uint8_t(int64_t(value)));
				break;
			case KeyType::Bool:
				if (value != 0.0)
				{
					packer.pack_true();
				}
				else
				{
					packer.pack_false();
				}
				break;
			case KeyType::Float:
				PackFloat(packer, float(value));
				break;
			case KeyType::Negative:
				if (value < 0.0)
				{
					packer.pack_true();
				}
				else
				{
					packer.pack_false();
				}
				break;
			case KeyType::List:
			{
				const Format& entry = *format.lists[key.slot].entry;
				packer.pack_array(uint32_t(record.lists[key.slot].size()));
				for (const Record& item : record.lists[key.slot])
				{
					Serialize(entry, item, packer);
				}
				break;
			}
			case KeyType::IdList:
				packer.pack_array(uint32_t(record.ids.size()));
				for (uint16_t id : record.ids)
				{
					packer.pack_uint16(id);
				}
				break;
		}
	}
}
}
