// What the ban list says and reads from the operator: the duration word
// after a ban's target, ends in UTC, one line per ban, the refusal.

#include "clients/BanTexts.h"
#include "clients/PlayerLines.h"

#include <gtest/gtest.h>

namespace ky
{
namespace
{
using Kind = BanDurationWord::Kind;

// A word that starts with a digit, or with a sign or point before a digit, is taken as an attempt
// at a length and must be right in full. Other words, such as "d7" or "...", begin the reason.
TEST(BanTexts, ADurationIsANumberAndAUnitAndAnythingElseNumericBansNothing)
{
	struct Case
	{
		const char* word;
		Kind kind;
		// Zero unless the word is a length, just as the problem is empty unless the word is
		// mistyped.
		int64_t seconds;
		const char* problem;
	};
	// Units are lower case only, while "permanent" may be in any case. 5200w is 36400 days and
	// passes; 5300w is 37100 days, more than 100 years. The 23-digit count does not fit in 64 bits
	// and must be called too long, not wrap round to a small number.
	const Case cases[] = {
	    {"30s", Kind::Length, 30, ""},
	    {"10m", Kind::Length, 600, ""},
	    {"2h", Kind::Length, 7200, ""},
	    {"7d", Kind::Length, 604800, ""},
	    {"2w", Kind::Length, 1209600, ""},
	    {"007d", Kind::Length, 604800, ""},
	    {"5200w", Kind::Length, 5200 * int64_t(604800), ""},
	    {"permanent", Kind::Permanent, 0, ""},
	    {"PERMANENT", Kind::Permanent, 0, ""},
	    // The first word of the reason.
	    {"cheating", Kind::Reason, 0, ""},
	    {"h", Kind::Reason, 0, ""},
	    {"d7", Kind::Reason, 0, ""},
	    {"-", Kind::Reason, 0, ""},
	    {"...", Kind::Reason, 0, ""},
	    // Mistakes, which once banned for good with the typo in the reason.
	    {"7D", Kind::Mistyped, 0, "7D is not a length of time"},
	    {"1y", Kind::Mistyped, 0, "1y is not a length of time"},
	    {"7days", Kind::Mistyped, 0, "7days is not a length of time"},
	    {"1.5h", Kind::Mistyped, 0, "1.5h is not a length of time"},
	    {"10", Kind::Mistyped, 0, "10 is not a length of time"},
	    {"3rd", Kind::Mistyped, 0, "3rd is not a length of time"},
	    {"-1d", Kind::Mistyped, 0, "-1d is not a length of time"},
	    {"+1d", Kind::Mistyped, 0, "+1d is not a length of time"},
	    {".5h", Kind::Mistyped, 0, ".5h is not a length of time"},
	    {"0d", Kind::Mistyped, 0, "0d is no time at all"},
	    {"00s", Kind::Mistyped, 0, "00s is no time at all"},
	    {"6000w", Kind::Mistyped, 0, "6000w is longer than 100 years"},
	    {"5300w", Kind::Mistyped, 0, "5300w is longer than 100 years"},
	    {"99999999999999999999999s", Kind::Mistyped, 0, "99999999999999999999999s is longer than 100 years"},
	};
	for (const Case& c : cases)
	{
		BanDurationWord word = ReadBanDuration(c.word);
		EXPECT_EQ(word.kind, c.kind) << c.word;
		EXPECT_EQ(word.seconds, c.seconds) << c.word;
		EXPECT_EQ(word.problem, c.problem) << c.word;
	}
}

TEST(BanTexts, SayWhoWhyAndUntilWhen)
{
	// The start and the author of the ban are left unset, as neither text shows them.
	Ban ban;
	ban.id = 3;
	ban.identifiers = {"ip:192.0.2.1", "license:abc"};
	ban.name = "ann";
	ban.reason = "cheating";
	ban.until = 1700003600;
	EXPECT_EQ(FormatBanTime(1700003600), "2023-11-14 23:13:20 UTC");
	EXPECT_EQ(DescribeBan(ban), "#3 ann (ip:192.0.2.1 license:abc), until 2023-11-14 23:13:20 UTC: cheating");
	EXPECT_EQ(BanRefusalText(ban),
	          "You are banned from this server: cheating. The ban ends at 2023-11-14 23:13:20 UTC.");
	ban.until.reset();
	ban.name.clear();
	// This reason brings its own full stop, and the refusal must not add a second one, though it
	// does add one after "cheating". With the name empty, the line goes straight from the number
	// to the identifiers.
	ban.reason = kDefaultBanReason;
	EXPECT_EQ(DescribeBan(ban), "#3 (ip:192.0.2.1 license:abc), permanent: Banned by the server's operator.");
	EXPECT_EQ(BanRefusalText(ban), "You are banned from this server: Banned by the server's operator. The ban does not end.");
	// An end no calendar can show is still said.
	ban.until = int64_t(1) << 62;
	// 2^62 seconds is about 146 billion years, a year too large for the int in struct tm, so the
	// bare count of seconds is given instead.
	EXPECT_EQ(BanRefusalText(ban), "You are banned from this server: Banned by the server's operator. The ban ends at "
	                               "4611686018427387904 seconds after 1970 (UTC).");
}

TEST(PlayerLines, ReasonOfSeveralLinesIsOne)
{
	// Breaks between lines become " / ", while those at the end, "\r\n" included, go without
	// leaving a separator behind.
	EXPECT_EQ(OneLine("Timed out.\nCommand list:\nmsgFrame\n"), "Timed out. / Command list: / msgFrame");
	EXPECT_EQ(OneLine("bye\r\n"), "bye");
	EXPECT_EQ(OneLine(""), "");
}
}
}
