/*
 * Checks that one whole leading UTF-8 byte order mark is removed, both by the function returning
 * the text and by the one editing it in place.
 */
#include "ByteOrderMark.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(ByteOrderMark, OnlyAWholeLeadingMarkGoes)
{
	struct Case
	{
		std::string text;
		std::string kept;
	};
	// Of two marks in a row only the first goes.
	const Case cases[] = {
	    {"\xEF\xBB\xBFset a 1", "set a 1"},
	    {"\xEF\xBB\xBF", ""},
	    {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "\xEF\xBB\xBF{}"},
	    {"set a 1", "set a 1"},
	    {"", ""},
	    {"\xEF\xBB{}", "\xEF\xBB{}"},
	    {"\xBB\xBF{}", "\xBB\xBF{}"},
	    {"\xEF{}", "\xEF{}"},
	    {"{}\xEF\xBB\xBF", "{}\xEF\xBB\xBF"},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(ky::WithoutByteOrderMark(c.text), c.kept) << c.text;
		std::string text = c.text;
		ky::StripByteOrderMark(text);
		EXPECT_EQ(text, c.kept) << c.text;
	}
}
}
