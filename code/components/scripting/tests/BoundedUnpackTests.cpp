#include "BoundedUnpack.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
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
	EXPECT_NE(Describe(ky::UnpackBounded(deepEnough.data(), deepEnough.size())), "null");
}
}
