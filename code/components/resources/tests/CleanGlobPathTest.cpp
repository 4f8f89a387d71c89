// The path normaliser that every manifest pattern goes through.

#include "CleanGlobPath.h"

#include <gtest/gtest.h>

// Pairs of input and expected result. In "a/../../b" the first ".." cancels "a" and the second has
// nothing left to cancel, which gives "../b". A space or a quote starts a path of its own, so "a
// b/../c" becomes "a c", and a ".." does not cancel a "%{x}" segment.
TEST(CleanGlobPath, NormalisesLikeTheWorkedExamples)
{
	const std::string dq = "\"";
	const std::vector<std::pair<std::string, std::string>> cases = {
	    {"a\\b\\c", "a/b/c"},
	    {"a//b///c", "a/b/c"},
	    {"./a/./b/.", "a/b"},
	    {"a/b/../c", "a/c"},
	    {"a/b/..", "a"},
	    {"a/../../b", "../b"},
	    {"../../a/../b", "../../b"},
	    {"/a/b/", "/a/b"},
	    {"\\\\server\\share\\x", "//server/share/x"},
	    {"///a", "//a"},
	    {"C:\\dir\\file.lua", "C:/dir/file.lua"},
	    {"c:dir", "c:dir"},
	    {"1:/x", "1:/x"},
	    {"C:/../x", "C:/../x"},
	    {"/..", "/.."},
	    {".", ""},
	    {"..", ".."},
	    {"/", "/"},
	    {"a/.../.b/..c", "a/.../.b/..c"},
	    {"a b/../c", "a c"},
	    {"a/ b", "a b"},
	    {dq + "a/./b/" + dq, dq + "a/b/" + dq},
	    {"'x/../y'", "'y'"},
	    {dq + "a/.." + dq, dq + "a/.." + dq},
	    {dq + "a\\b" + dq + " " + dq + "c/./d" + dq, dq + "a/b" + dq + " " + dq + "c/d" + dq},
	    {"%{x}/a/../b", "%{x}/b"},
	    {"%{x}//a", "%{x}//a"},
	    {"a/%{x}", "a/%{x}"},
	    {"a\\%{x}", "a\\%{x}"},
	    {"a/b/../%{x}", "a/%{x}"},
	    {"a/../%{x}", "%{x}"},
	    {"x ./%{a}", "x /%{a}"},
	    {"a/%{x}/../b", "a/%{x}/../b"},
	    {"$(VAR)/x/../y", "$(VAR)/y"},
	    {"${X}\\a\\", "${X}/a"},
	    {"$(a$(b))c", "$(a$(b))c"},
	    {"%A/./B%", "%A/B%"},
	    {"100%/./x", "100%/x"},
	    {"%{a}%{b/./c}", "%{a}%{b/c}"},
	    {"$(a)%{b/./c}", "$(a)%{b/./c}"},
	    {"", ""},
	    {" \t ", ""},
	    {"\t  a/b/\n", "a/b"},
	    {"a  b", "a  b"},
	    {"C:", "C:"},
	    {"C:\\\\x", "C://x"},
	    {"C:x/../..", "C:.."},
	    {dq + "/a/" + dq, dq + "/a/" + dq},
	    {dq + "a/b", dq + "a/b"},
	    {"%{open/../x", "%{open/../x"},
	    {"$unrelated/./x", "$unrelated/x"},
	};
	for (const auto& [text, expected] : cases)
	{
		// Names the input in a failure message, as the rows share one assertion.
		SCOPED_TRACE(text);
		EXPECT_EQ(CleanGlobPath(text), expected);
	}
}

TEST(CleanGlobPath, StopsAtAZeroCharacter)
{
	// The explicit length of 11 carries the text past its zero character; without it the string
	// would already end at "a/./b".
	EXPECT_EQ(CleanGlobPath(std::string("a/./b\0/../c", 11)), "a/b");
}

TEST(CleanGlobPath, HandlesTextsBeyondTheClassicBufferSize)
{
	std::string segment = "abcdefg/";
	std::string text;
	// Steps of 8 characters end at 16384, the first multiple that is not below 16383.
	while (text.size() < 16383)
	{
		text += segment;
	}
	std::string expected = text.substr(0, text.size() - 1);
	EXPECT_EQ(CleanGlobPath(text), expected);
	// The ".." cancels the last "abcdefg/" of the doubled text, so 32768 - 8 characters remain
	// before the "x".
	EXPECT_EQ(CleanGlobPath(text + text + "../x"), (text + text).substr(0, 2 * text.size() - segment.size()) + "x");
}
