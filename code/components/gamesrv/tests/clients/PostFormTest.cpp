// Form bodies as clients send them: pairs, empty values, stray separators,
// and the percent decoding with its quirks.

#include "clients/PostForm.h"

#include <gtest/gtest.h>

namespace ky
{
namespace
{
struct FormCase
{
	const char* body;
	PostMap expected;
};

TEST(PostForm, BodiesDecodeToTheirFields)
{
	// A field name runs up to the next equals sign, so a stray separator stays in it: "a=1&&b=2"
	// gives "&b". An empty value drops the field, an empty name does not, and a repeated name
	// keeps the last value. A cut-off escape keeps what was decoded before it.
	const FormCase cases[] = {
	    {"method=initConnect&name=abc", {{"method", "initConnect"}, {"name", "abc"}}},
	    {"a=&b=1", {{"b", "1"}}},
	    {"flag&method=x", {{"flag&method", "x"}}},
	    {"a=1&&b=2", {{"a", "1"}, {"&b", "2"}}},
	    {"=x", {{"", "x"}}},
	    {"a=b=c", {{"a", "b=c"}}},
	    {"no equals sign", {}},
	    {"", {}},
	    {"trailing=", {}},
	    {"method=a&method=b", {{"method", "b"}}},
	    {"method=init%43onnect", {{"method", "initConnect"}}},
	    {"name=two+words%21", {{"name", "two words!"}}},
	    {"method=x%4", {{"method", "x"}}},
	    {"k%3D=v%26", {{"k=", "v&"}}},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(ParsePostString(c.body), c.expected) << c.body;
	}
}

struct DecodeCase
{
	const char* in;
	bool plusAsSpace;
	bool ok;
	std::string out;
};

TEST(PostForm, PercentEscapes)
{
	// A bad second digit still yields the first one's value, so "%4g" gives byte 4, while a bad
	// first digit fails.
	const DecodeCase cases[] = {
	    {"%41%62", true, true, "Ab"},
	    {"%4g", true, true, std::string("\x04", 1)},
	    {"%zz", true, false, ""},
	    {"ab%4", true, false, "ab"},
	    {"ab%", true, false, "ab"},
	    {"a+b", true, true, "a b"},
	    {"a+b", false, true, "a+b"},
	    {"%00x", true, true, std::string("\0x", 2)},
	    {"%ff", true, true, "\xff"},
	};
	for (const auto& c : cases)
	{
		// The old content must go even when decoding fails: "%zz" leaves an empty string, "ab%4"
		// leaves "ab".
		std::string out = "stale";
		EXPECT_EQ(UrlDecode(c.in, out, c.plusAsSpace), c.ok) << c.in;
		EXPECT_EQ(out, c.out) << c.in;
	}
}
}
}
