/*
 * Feeds raw request bytes to the parsers behind the server's out-of-band queries. ParseOutOfBand
 * demands four 0xFF bytes in front and splits what follows into a word and its arguments;
 * FirstWord and ParseRcon then take such arguments apart.
 */
#include "queries/OutOfBandRequest.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace std::string_literals;

TEST(OutOfBandRequest, SplitsTheWordFromItsArguments)
{
	struct Case
	{
		std::string bytes;
		bool prefixed;
		std::string word;
		std::string args;
	};
	// A hex escape takes every hex digit after it, so the words here start with letters past f.
	// One separator is consumed: two spaces after rcon leave " status". A separator right behind
	// the prefix gives an empty word and drops the rest.
	const Case cases[] = {
	    {"\xFF\xFF\xFF\xFF", true, "", ""},
	    {"\xFF\xFF\xFF\xFFgetinfo", true, "getinfo", ""},
	    {"\xFF\xFF\xFF\xFFgetinfo xyz abc", true, "getinfo", "xyz abc"},
	    {"\xFF\xFF\xFF\xFFgetstatus\nrest", true, "getstatus", "rest"},
	    {"\xFF\xFF\xFF\xFF getinfo", true, "", ""},
	    {"\xFF\xFF\xFF\xFF\ngetinfo", true, "", ""},
	    {"\xFF\xFF\xFF\xFFrcon  status", true, "rcon", " status"},
	    {"\xFF\xFF\xFFgetinfo", false, "", ""},
	    {"\xFF\xFF\xFF", false, "", ""},
	    {"getinfo", false, "", ""},
	};
	for (const auto& row : cases)
	{
		auto request = ky::ParseOutOfBand(row.bytes);
		ASSERT_EQ(request.has_value(), row.prefixed) << row.bytes;
		if (request)
		{
			EXPECT_EQ(request->word, row.word) << row.bytes;
			EXPECT_EQ(request->args, row.args) << row.bytes;
		}
	}
}

TEST(OutOfBandRequest, TheChallengeIsTheFirstWordOfTheArguments)
{
	EXPECT_EQ(ky::FirstWord("xyz abc"), "xyz");
	EXPECT_EQ(ky::FirstWord("xyz\nabc"), "xyz");
	EXPECT_EQ(ky::FirstWord(""), "");
	// A leading separator is not skipped, so the word is empty.
	EXPECT_EQ(ky::FirstWord(" abc"), "");
}

TEST(OutOfBandRequest, RconNeedsAPasswordAndACommand)
{
	struct Case
	{
		const char* args;
		bool valid;
		const char* password;
		const char* command;
	};
	// The command keeps its separator, unlike the arguments above. "secret " has nothing behind
	// the separator and is refused; "secret  " has one more space and passes with the command "
	// ".
	const Case cases[] = {
	    {"secret status", true, "secret", " status"},
	    {"secret\nsay hi there", true, "secret", "\nsay hi there"},
	    {"secret", false, "", ""},
	    {"secret ", false, "", ""},
	    {" status", false, "", ""},
	    {"", false, "", ""},
	    {"secret  ", true, "secret", "  "},
	};
	for (const auto& row : cases)
	{
		auto request = ky::ParseRcon(row.args);
		ASSERT_EQ(request.has_value(), row.valid) << row.args;
		if (request)
		{
			EXPECT_EQ(request->password, row.password) << row.args;
			EXPECT_EQ(request->command, row.command) << row.args;
		}
	}
}
}
