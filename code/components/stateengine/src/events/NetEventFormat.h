#pragma once

// The records of the inspected network game events, as data. A record kind
// is a body table (rows read in order: which field, how it is encoded, when
// it is present) and a payload table (the keys scripts get, their types and
// the field each carries). One parser runs every body table and one
// serializer writes every payload table, so no record has code of its own.
//
// A record's fields are numbered slots holding the decoded value as a
// double (every 32-bit integer and every single-precision value is exact
// in it); a slot no row writes stays 0. Entry lists (fires, scene entries)
// are records of their own format; the weapon hit list is a list of ids.

#include "stateengine/src/events/NetEventBitReader.h"

#include <msgpack.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ky::netevent
{
// The multiplier a / b computed in single precision; b = 2^m - 1 with m of
// 25 or more rounds to 2^m, as the clients compute it.
constexpr float Multiplier(float dividend, double divisor)
{
	return dividend / float(divisor);
}

constexpr double Mask(int bits)
{
	return double((uint64_t(1) << bits) - 1);
}

enum class Encoding : uint8_t
{
	Unsigned,       // u n (plus add << shift: several reads into one field)
	Id,             // 13 bits, 16 with the length hack
	Flag,           // one bit by ReadBits
	Bit,            // one bit by ReadBit
	Signed,         // sign bit, then an n-bit magnitude
	Float,          // u n x scale + offset
	SignedFloat,    // s 1+n x scale
	Position,       // X, Y as s 1+(n-1) x 27648/(2^(n-1)-1), Z as u n x 4416/(2^n-1) - 1700
	Constant,       // stores `scale`, reads nothing
	Copy,           // stores slot `source` (count slots)
	Skip,           // consumes n bits, stores nothing
	Entries,        // an entry list: `count` slots each gated by a bit, or
	                // (count 0) a u n count capped at `source`
};

// What happens to a decoded value before it is stored.
enum class Post : uint8_t
{
	None,
	Truncate,   // toward zero to a whole number
	Degrees,    // x 180/pi in double precision, then to single precision
	LowByte,    // the low 8 bits
};

// A condition: every term must hold. A term tests a slot's value (non-zero,
// zero, or one of a bit set of small values) or the enforced game build.
enum class Test : uint8_t
{
	None,
	Set,
	Clear,
	OneOf,          // bit value of the slot is set in `argument`
	BuildAtLeast,
	BuildBelow,
	LengthHack,
};

struct Term
{
	Test test = Test::None;
	uint8_t slot = 0;
	uint32_t argument = 0;
};

struct Condition
{
	Term terms[2] = {};
};

// A field that no row writes and no key reads.
constexpr uint8_t kNoSlot = 0xFF;

struct Row
{
	uint8_t slot;
	Encoding encoding;
	uint8_t bits = 0;
	// For a field of three values (a position, 3 x sf), slots slot..slot+2.
	uint8_t count = 1;
	float scale = 1.0f;
	float offset = 0.0f;
	uint8_t shift = 0;
	Post post = Post::None;
	Condition when = {};
	// The value stored when `when` fails (the tables' "otherwise").
	float otherwise = 0.0f;
	// An other width under a condition ("u 24 when build >= 2060").
	uint8_t alternateBits = 0;
	Term alternateWhen = {};
	// Copy: the source slot; Entries: the list and, for a count, its cap.
	uint8_t source = 0;
	uint8_t list = 0;
};

enum class KeyType : uint8_t
{
	Int,
	Uint,
	// a whole number of up to 53 bits (several reads into one field)
	Uint64,
	U16,
	U8,
	Bool,
	Float,
	// true when the slot is below 0
	Negative,
	// the entry list `slot` as an array of entry maps
	List,
	// the record's id list as an array of u16
	IdList,
};

struct Key
{
	const char* name;
	KeyType type;
	uint8_t slot;
};

struct Format;

struct EntryList
{
	const Format* entry;
};

// A payload is a map of the keys; a wrapped payload is [ [entry maps] ] of
// list 0 (the fire event).
enum class Shape : uint8_t
{
	Map,
	WrappedList,
};

struct Format
{
	const char* record;
	std::span<const Row> body;
	std::span<const Key> payload;
	std::span<const EntryList> lists = {};
	Shape shape = Shape::Map;
	// The slot of the hit entity of a record with a hit list: when the body
	// names none, the list comes from the targets' player entities.
	uint8_t hitListSlot = kNoSlot;
};

constexpr size_t kMaxSlots = 48;
constexpr size_t kMaxLists = 3;

struct Record
{
	std::array<double, kMaxSlots> slots{};
	std::array<std::vector<Record>, kMaxLists> lists;
	std::vector<uint16_t> ids;
};

// Fills a fresh record from the body; never fails (a short body leaves the
// rest at zero or at the tables' defaults).
void Parse(const Format& format, NetEventBitReader& reader, Record& record);

// Appends the record's payload.
void Serialize(const Format& format, const Record& record, msgpack::packer<msgpack::sbuffer>& packer);

// The float key rule: a whole number that a 64-bit integer holds goes as
// the smallest integer form, anything else as float 32.
void PackFloat(msgpack::packer<msgpack::sbuffer>& packer, float value);
}
