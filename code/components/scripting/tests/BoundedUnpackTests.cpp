/*
 * Feeds tables of small MessagePack payloads to UnpackBounded and FindPlayerPayloadFault. The
 * first returns a decoded object, compared here as printed text, with null for a payload it
 * refuses. The second returns a fault code and is stricter: bytes after the array, which the first
 * ignores, count as Malformed. Both are also tried at their depth bound and one level beyond it.
 */
#include "BoundedUnpack.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
// msgpack prints nil as null, so a refused payload and a genuine nil look the same here.
std::string Describe(const msgpack::object_handle& handle)
{
	std::ostringstream text;
	text << handle.get();
	return text.str();
}

struct UnpackCase
{
	const char* what;
	std::string bytes;
	const char* expected;
};

TEST(BoundedUnpack, TakesWhatFitsAndRefusesWhatCannot)
{
	// Each 0x91 opens an array of one element and the final 0xc0 is nil, so this nests one array
	// more than the bound allows, while deepEnough nests exactly as many as it allows.
	std::string deep(ky::kMaxUnpackDepth + 1, '\x91');
	deep += '\xc0';
	std::string deepEnough(ky::kMaxUnpackDepth, '\x91');
	deepEnough += '\xc0';

	const UnpackCase cases[] = {
		{"an argument array", std::string("\x92\x01\xa1x", 4), "[1,\"x\"]"},
		{"trailing bytes are ignored", std::string("\x91\x05\xff\xff", 4), "[5]"},
		{"empty payload", "", "null"},
		{"truncated elements", std::string("\x93\x01", 2), "null"},
		{"malformed byte", std::string("\xc1", 1), "null"},
		// A header claiming four billion elements must not reserve them.
		{"huge array header", std::string("\xdd\xff\xff\xff\xff", 5), "null"},
		{"huge map header", std::string("\xdf\xff\xff\xff\xff", 5), "null"},
		// Many small claims that together exceed the payload.
		{"nested claims", std::string("\x9f\x9f\x9f\x9f\x9f\x9f", 6), "null"},
		{"nesting beyond the bound", deep, "null"},
	};
	for (const auto& entry : cases)
	{
		EXPECT_EQ(Describe(ky::UnpackBounded(entry.bytes.data(), entry.bytes.size())), entry.expected) << entry.what;
	}
	// Only checks that the value was not refused; the printed form would be a long run of
	// brackets.
	EXPECT_NE(Describe(ky::UnpackBounded(deepEnough.data(), deepEnough.size())), "null");
}

struct PayloadCase
{
	const char* what;
	std::string bytes;
	ky::PayloadFault expected;
};

// Takes a list of bytes so that zeros survive; a string built from a bare literal would end at the
// first one.
std::string Bytes(std::initializer_list<uint8_t> bytes)
{
	return std::string(bytes.begin(), bytes.end());
}

TEST(BoundedUnpack, APlayersPayloadIsRefusedForWhatAnyRuntimeWouldFailOn)
{
	using ky::PayloadFault;
	// A float64 header followed by the big-endian bits of a NaN; nan32 is the same for float32.
	const std::string nan64 = Bytes({0xcb, 0x7f, 0xf8, 0, 0, 0, 0, 0, 0});
	const std::string nan32 = Bytes({0xca, 0x7f, 0xc0, 0, 0});
	const std::string twelveBytes(12, '\0');
	// Vector extensions are checked by type and length: type 21 passes with twelve bytes and fails
	// with four. A NaN is refused only when it is itself a map key, at whatever nesting; as a
	// value, an argument or an element of an array key it passes. Extension types 10 and 11 are
	// refused whatever they hold, while type 5 passes.
	const PayloadCase cases[] = {
	    {"an argument array", Bytes({0x92, 0x01, 0xa1, 'x'}), PayloadFault::None},
	    {"no arguments", Bytes({0x90}), PayloadFault::None},
	    {"an array 16 header", Bytes({0xdc, 0x00, 0x01, 0xc0}), PayloadFault::None},
	    {"nothing at all", "", PayloadFault::NotAnArgumentArray},
	    {"a map in place of the array", Bytes({0x81, 0x01, 0x02}), PayloadFault::NotAnArgumentArray},
	    {"a bare number", Bytes({0x05}), PayloadFault::NotAnArgumentArray},
	    {"a bare text", Bytes({0xa1, 'x'}), PayloadFault::NotAnArgumentArray},
	    {"cut short", Bytes({0x92, 0x01}), PayloadFault::Malformed},
	    {"bytes after the array", Bytes({0x91, 0x01, 0x01}), PayloadFault::Malformed},
	    {"a never-used byte", Bytes({0x91, 0xc1}), PayloadFault::Malformed},
	    {"a vector3 of four bytes", Bytes({0x91, 0xd6, 21, 0, 0, 0, 0}), PayloadFault::VectorSize},
	    {"a vector2 of sixteen bytes", Bytes({0x91, 0xd8, 20}) + std::string(16, '\0'), PayloadFault::VectorSize},
	    {"a quaternion of twelve bytes", Bytes({0x91, 0xc7, 12, 23}) + twelveBytes, PayloadFault::VectorSize},
	    {"a vector3 of twelve bytes", Bytes({0x91, 0xc7, 12, 21}) + twelveBytes, PayloadFault::None},
	    {"another extension of any length", Bytes({0x91, 0xd4, 5, 0}), PayloadFault::None},
	    {"a NaN key", Bytes({0x91, 0x81}) + nan64 + Bytes({0x01}), PayloadFault::NaNKey},
	    {"a float32 NaN key, nested", Bytes({0x91, 0x91, 0x81}) + nan32 + Bytes({0x01}), PayloadFault::NaNKey},
	    {"a NaN value", Bytes({0x91, 0x81, 0x01}) + nan64, PayloadFault::None},
	    {"a NaN inside an array key", Bytes({0x91, 0x81, 0x91}) + nan64 + Bytes({0x01}), PayloadFault::None},
	    {"a NaN argument", Bytes({0x91}) + nan64, PayloadFault::None},
	    {"a NaN value after a text key", Bytes({0x91, 0x81, 0xa1, 'k'}) + nan64, PayloadFault::None},
	    {"a function reference", Bytes({0x91, 0xd5, 10, '1', ':'}), PayloadFault::FunctionReference},
	    {"a server callback", Bytes({0x91, 0xd4, 11, 'x'}), PayloadFault::FunctionReference},
	    {"a map key holding a vector of the wrong length", Bytes({0x91, 0x81, 0xd4, 22, 0, 0x01}),
	     PayloadFault::VectorSize},
	};
	for (const auto& entry : cases)
	{
		EXPECT_EQ(ky::FindPlayerPayloadFault(entry.bytes.data(), entry.bytes.size()), entry.expected) << entry.what;
	}

	// The nesting the runtimes decode, and one level more.
	std::string deepest(ky::kMaxScriptPayloadDepth, '\x91');
	// The nil sits inside the innermost array and does not count as a level.
	deepest += '\xc0';
	EXPECT_EQ(ky::FindPlayerPayloadFault(deepest.data(), deepest.size()), PayloadFault::None);
	// One more array around a payload that was just accepted. The bytes are still well-formed, so
	// Malformed also stands for nesting that is too deep.
	std::string deeper = "\x91" + deepest;
	EXPECT_EQ(ky::FindPlayerPayloadFault(deeper.data(), deeper.size()), PayloadFault::Malformed);
}
}
