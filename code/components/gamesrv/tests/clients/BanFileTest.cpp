// The ban file read as a hostile party may have left it: each entry taken
// or refused on its own, by its place and number; the numbers any text
// holds, however broken; and the file as the list writes it, which earlier
// servers read.

#include "clients/BanFileReader.h"
#include "clients/BanFileText.h"
#include "clients/BanJournal.h"
#include "clients/BanNumbers.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <random>
#include <set>

namespace ky
{
namespace
{
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The number is given as raw JSON text, so a test can put in a negative, a fraction or a quoted
// string that a typed parameter could not carry.
std::string Entry(const std::string& id)
{
	return "{\"id\": " + id + ", \"identifiers\": [\"ip:192.0.2.1\"], \"reason\": \"r\", \"since\": 1, \"until\": null}";
}

// The tail goes inside the outer object, after the list, so it has to bring its own leading comma,
// as in `, "nextId": 9`.
std::string File(const std::vector<std::string>& entries, const std::string& tail = "")
{
	std::string text = "{\"bans\": [";
	for (size_t i = 0; i < entries.size(); ++i)
	{
		text += (i ? ", " : "") + entries[i];
	}
	return text + "]" + tail + "}";
}

std::vector<uint64_t> Numbers(const BanFileReading& reading)
{
	std::vector<uint64_t> numbers;
	for (const Ban& ban : reading.bans)
	{
		numbers.push_back(ban.id);
	}
	return numbers;
}

// Most rows put the bad entry after a good one, and some put another good one behind it, to show
// that reading goes on past the refusal. Places count from 0; the number in brackets appears once
// the entry's own "id" has been accepted.
TEST(BanFile, EachBadEntryIsRefusedAloneByItsPlaceAndNumber)
{
	struct Case
	{
		std::string text;
		std::vector<uint64_t> taken;
		// The one error said, or "" for none.
		std::string error;
	};
	const std::string good1 = Entry("1"), good3 = Entry("3");
	// Some rows sit right at a limit. 9007199254740991 is taken and one more is refused.
	// 18446744073709551616 no longer fits 64 bits, so the JSON parser turns it into a
	// floating-point number, which is why the message shows 1.8446744073709552e+19. As an "until",
	// 18446744073709551615 fits an unsigned 64-bit number but not a signed one; 1.5e9 is refused
	// for being written as floating point, though its value is whole; and -5 is accepted, as a
	// time long past. Ten nested lists cost their own entry, while a hundred end the reading, so
	// the good entry behind them is lost too.
	const Case cases[] = {
	    {File({good1, good3}), {1, 3}, ""},
	    // Numbers.
	    {File({good1, Entry("-1"), good3}), {1, 3},
	     "bans[1] is refused: its \"id\" is -1, not a whole number from 1 to 9007199254740991"},
	    {File({good1, Entry("0")}), {1}, "bans[1] is refused: its \"id\" is 0, not a whole number from 1 to"},
	    {File({good1, Entry("\"5\"")}), {1}, "bans[1] is refused: its \"id\" is \"5\", not a whole number"},
	    {File({good1, Entry("2.5")}), {1}, "bans[1] is refused: its \"id\" is 2.5, not a whole number"},
	    {File({good1, Entry("9007199254740992")}), {1}, "bans[1] is refused: its \"id\" is 9007199254740992"},
	    {File({good1, Entry("18446744073709551616")}), {1}, "bans[1] is refused: its \"id\" is 1.8446744073709552e+19"},
	    {File({good1, Entry("9007199254740991")}), {1, 9007199254740991}, ""},
	    {File({good1, Entry("1")}), {1}, "bans[1] (#1) is refused: its number is that of bans[0] already"},
	    {File({good1, "{\"identifiers\": [\"ip:1\"], \"until\": null}"}), {1}, "bans[1] is refused: it has no \"id\""},
	    // Who is banned.
	    {File({good1, "{\"id\": 2, \"identifiers\": [], \"until\": null}"}), {1},
	     "bans[1] (#2) is refused: its \"identifiers\" is [], not a list of one or more texts"},
	    {File({good1, "{\"id\": 2, \"identifiers\": \"ip:192.0.2.1\", \"until\": null}"}), {1},
	     "bans[1] (#2) is refused: its \"identifiers\" is \"ip:192.0.2.1\", not a list"},
	    {File({good1, "{\"id\": 2, \"identifiers\": [\"ip:1\", 5], \"until\": null}"}), {1},
	     "bans[1] (#2) is refused: its \"identifiers\" holds 5, not a text"},
	    {File({good1, "{\"id\": 2, \"identifiers\": [\"\"], \"until\": null}"}), {1},
	     "bans[1] (#2) is refused: its \"identifiers\" holds \"\", not a text"},
	    {File({good1, "{\"id\": 2, \"until\": null}"}), {1}, "bans[1] (#2) is refused: it has no \"identifiers\""},
	    // Until when.
	    {File({good1, "{\"id\": 2, \"identifiers\": [\"ip:1\"], \"until\": \"tomorrow\"}"}), {1},
	     "bans[1] (#2) is refused: its \"until\" is \"tomorrow\", neither a whole number of seconds nor null"},
	    {File({good1, "{\"id\": 2, \"identifiers\": [\"ip:1\"], \"until\": 1.5e9}"}), {1},
	     "bans[1] (#2) is refused: its \"until\" is 1500000000.0, neither"},
	    {File({good1, "{\"id\": 2, \"identifiers\": [\"ip:1\"], \"until\": 18446744073709551615}"}), {1},
	     "bans[1] (#2) is refused: its \"until\" is 18446744073709551615, neither"},
	    {File({good1, "{\"id\": 2, \"identifiers\": [\"ip:1\"]}"}), {1},
	     "bans[1] (#2) is refused: it has no \"until\" (null for a ban that does not end)"},
	    {File({good1, "{\"id\": 2, \"identifiers\": [\"ip:1\"], \"until\": -5}"}), {1, 2}, ""},
	    // Not an entry at all.
	    {File({good1, "5", good3}), {1, 3}, "bans[1] is refused: it is 5, not an object"},
	    {File({good1, "[[[[[[[[[[]]]]]]]]]]", good3}), {1, 3}, "bans[1] is refused: it is [[[[[[[[[[]]]]]]]]]], not"},
	    {File({good1, std::string(100, '[') + std::string(100, ']'), good3}), {1},
	     "bans[1] is nested deeper than 64 levels: it and what follows it are not read"},
	    // The document.
	    {"not json", {}, "it is cut short or broken at byte 1 (parse error at line 1, column 2: syntax error while parsing "
	               "value - invalid literal; last read: 'no')"},
	    {"[]", {}, "it is a list, not an object with a \"bans\" list"},
	    {"null", {}, "it is null, not an object with a \"bans\" list"},
	    {"{}", {}, "it has no \"bans\" list"},
	    {"{\"bans\": {}}", {}, "its \"bans\" is {}, not a list"},
	    {"{\"bans\": 5}", {}, "its \"bans\" is 5, not a list"},
	    {File({good1}) + "}", {1}, "it is cut short or broken at byte"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.text);
		BanFileReading reading = ReadBanFile(c.text);
		// The order counts as well: the bans come out as they stand in the file.
		EXPECT_THAT(Numbers(reading), ElementsAreArray(c.taken));
		if (c.error.empty())
		{
			// The streamed text is evaluated only when the expectation fails, so front() is not
			// called on an empty list.
			EXPECT_TRUE(reading.errors.empty()) << reading.errors.front();
		}
		else
		{
			// Exactly one error: a refused entry must not set off further complaints about the
			// entries after it or about the document.
			ASSERT_EQ(reading.errors.size(), 1u);
			// A substring is enough, since many rows give just the start of a longer message.
			EXPECT_THAT(reading.errors[0], HasSubstr(c.error));
		}
	}
}

// A ban whose "id", "identifiers" and "until" are good still keeps its player out, so a fault in
// the remaining members is replaced by a default and warned of. Refusing the entry would let the
// player back in.
TEST(BanFile, WordingOfTheWrongKindIsPutRightAndTheBanKept)
{
	struct Case
	{
		std::string rest;
		std::string warning;
		// Points to the member of Ban that the row is about, so one loop can check three different
		// fields.
		std::string Ban::*member;
		std::string reads;
	};
	const Case cases[] = {
	    {", \"reason\": 5", "bans[0] (#7): its \"reason\" is 5, not a text: it reads \"Banned by the server's operator.\" now",
	     &Ban::reason, "Banned by the server's operator."},
	    {", \"name\": []", "bans[0] (#7): its \"name\" is [], not a text: it reads \"\" now", &Ban::name, ""},
	    {", \"by\": {\"a\": 1}", "bans[0] (#7): its \"by\" is {\"a\":1}, not a text: it reads \"\" now", &Ban::by, ""},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.rest);
		// Left without its closing brace, so that the row's member can be added before the entry
		// is closed.
		std::string entry = "{\"id\": 7, \"identifiers\": [\"ip:1\"], \"reason\": \"r\", \"since\": 1, \"until\": null";
		// A member given twice ("reason") counts as its last.
		BanFileReading reading = ReadBanFile(File({entry + c.rest + "}"}));
		ASSERT_EQ(reading.bans.size(), 1u);
		EXPECT_TRUE(reading.errors.empty());
		EXPECT_THAT(reading.warnings, ElementsAreArray({c.warning}));
		EXPECT_EQ(reading.bans[0].*c.member, c.reads);
		// A warning alone is enough to make the reading not whole, since what was taken differs
		// from what the file says.
		EXPECT_FALSE(reading.Whole());
	}

	// Two defaults in one entry, each with its own warning: the missing "reason" gets the standard
	// text and the unreadable "since" becomes 0. The missing "name" and "by" are not mentioned.
	BanFileReading reading = ReadBanFile(File({"{\"id\": 7, \"identifiers\": [\"ip:1\"], \"since\": \"x\", \"until\": 9}"}));
	ASSERT_EQ(reading.bans.size(), 1u);
	EXPECT_EQ(reading.bans[0].since, 0);
	EXPECT_EQ(reading.bans[0].until, 9);
	EXPECT_THAT(reading.warnings,
	            ElementsAreArray({"bans[0] (#7): it has no \"reason\": it reads \"Banned by the server's operator.\" now",
	                              "bans[0] (#7): its \"since\" is \"x\", not a whole number of seconds: it is 0 now"}));

	// Older files have neither "name" nor "by": no fault.
	reading = ReadBanFile(File({Entry("4")}));
	EXPECT_TRUE(reading.Whole());
}

TEST(BanFile, AFileCutShortKeepsEveryEntryBeforeTheCut)
{
	std::string whole = File({Entry("1"), Entry("2"), Entry("3")}, ", \"nextId\": 9");
	// Every proper prefix is tried, so the cut falls once at each byte. It starts at 1 because an
	// empty text counts as an empty file, without an error.
	for (size_t cut = 1; cut < whole.size(); ++cut)
	{
		SCOPED_TRACE(whole.substr(0, cut));
		BanFileReading reading = ReadBanFile(whole.substr(0, cut));
		size_t complete = 0;
		for (const char* id : {"1", "2", "3"})
		{
			std::string entry = Entry(id);
			// An entry counts as complete once its closing brace lies before the cut. Being cut
			// right after the brace, with no comma or bracket behind it, must not lose it.
			complete += whole.find(entry) + entry.size() <= cut ? 1 : 0;
		}
		EXPECT_EQ(reading.bans.size(), complete);
		ASSERT_FALSE(reading.errors.empty());
		EXPECT_THAT(reading.errors.back(), HasSubstr("cut short or broken"));
	}
}

// A missing "nextId" is no fault and gives no warning, while one that cannot be used is dropped
// with a warning. Either way the result is empty, so the warning is what tells the two apart.
// 4294967295 shows that the number may fill 32 bits.
TEST(BanFile, TheNextNumberIsTakenOnlyWhenABanMayHaveIt)
{
	struct Case
	{
		std::string tail;
		std::optional<uint64_t> nextId;
		bool warned;
	};
	const Case cases[] = {
	    {", \"nextId\": 17", 17, false},
	    {", \"nextId\": 4294967295", 4294967295u, false},
	    {", \"nextId\": -3", std::nullopt, true},
	    {", \"nextId\": 0", std::nullopt, true},
	    {", \"nextId\": \"17\"", std::nullopt, true},
	    {", \"nextId\": 1e300", std::nullopt, true},
	    {"", std::nullopt, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.tail);
		BanFileReading reading = ReadBanFile(File({Entry("1")}, c.tail));
		EXPECT_EQ(reading.nextId, c.nextId);
		EXPECT_EQ(reading.warnings.size(), c.warned ? 1u : 0u);
	}
}

TEST(BanFile, BytesThatAreNotUtf8ReadAsReplacementCharacters)
{
	std::string entry = "{\"id\": 2, \"identifiers\": [\"ip:1\"], \"reason\": \"bad \xff\xfe byte\", \"until\": null}";
	BanFileReading reading = ReadBanFile(File({Entry("1"), entry, Entry("3")}));
	EXPECT_THAT(Numbers(reading), ElementsAreArray({1, 2, 3}));
	// Each of the two bad bytes becomes a replacement character of its own, EF BF BD, and the text
	// around them is kept. The entries before and after are read as usual.
	EXPECT_EQ(reading.bans[1].reason, "bad \xEF\xBF\xBD\xEF\xBF\xBD byte");
	EXPECT_THAT(reading.warnings.at(0), HasSubstr("bytes that are not UTF-8 (the first at byte"));
}

// Unlike "{}", which is an error for having no "bans" list, a text of nothing or just white space
// is whole: there is nothing in it that a later write could destroy.
TEST(BanFile, AnEmptyFileHoldsNothingToKeep)
{
	for (const char* text : {"", " \n\t"})
	{
		BanFileReading reading = ReadBanFile(text);
		EXPECT_TRUE(reading.Whole());
		EXPECT_TRUE(reading.bans.empty());
	}
}

// The scan looks for numbers without needing valid JSON, so that a number already given can be
// found in a file the reader refuses.
TEST(BanNumbers, EveryNumberATextShowsCountsHoweverBrokenTheText)
{
	struct Case
	{
		std::string text;
		uint64_t highest;
	};
	const Case cases[] = {
	    {File({Entry("1"), Entry("16")}), 16},
	    {File({Entry("1"), Entry("16")}).substr(0, 60), 1},
	    {"{\"nextId\": 17}", 16},
	    {"{\"nextId\": 0}", 0},
	    {"garbage \"id\":12 more", 12},
	    {"{\"id\" :\n 40", 40},
	    {"{\"reason\": \"the \\\"id\\\": 99 of it\", \"id\": 3}", 3},
	    {"{\"reason\": \"a\\\"b\", \"id\": 5}", 5},
	    {"{\"name\": \"id\", \"x\": 77}", 0},
	    {"{\"id\": -1}", 0},
	    {"{\"idx\": 50, \"xid\": 60}", 0},
	    {"{\"id\": 9007199254740991}", 9007199254740991},
	    {"{\"id\": 9007199254740992}", 0},
	    {"{\"id\": 123456789012345678901234567890}", 0},
	    {"{\"ban\": {\"id\": 31}}\n{\"lift\": [40]}\n{\"ban\": {\"id\": 32", 32},
	    // A line left with a string open does not hide the next one.
	    {"{\"ban\": {\"reason\": \"cut\n{\"ban\": {\"id\": 48}}\n", 48},
	    {"{\"id\"\n  :\n 49}", 49},
	    // A key spelled with escapes is the key JSON reads.
	    {"{\"\\u0069d\": 41}", 41},
	    {"{\"\\u0069\\u0064\": 43}", 43},
	    {"{\"next\\u0049d\": 45}", 44},
	    {"{\"\\u00e9d\": 46}", 0},
	    {"{\"\\u00zzid\": 47}", 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.text);
		BanNumberScan whole;
		whole.Feed(c.text);
		// The space ends a number the text stops on, as in `"id" :\n 40`; until something follows,
		// the next piece could bring more digits.
		whole.Feed(" ");
		EXPECT_EQ(whole.Highest(), c.highest);
		// Read a byte at a time, as a file in pieces is.
		BanNumberScan pieces;
		// Keys, escapes and numbers all get split between calls here, so the scan has to carry its
		// state from one piece to the next and still reach the same result.
		for (char ch : c.text)
		{
			pieces.Feed(std::string_view(&ch, 1));
		}
		pieces.Feed(" ");
		EXPECT_EQ(pieces.Highest(), c.highest);
	}
}

TEST(BanFileText, IsWhatEarlierServersWroteAndRead)
{
	std::map<uint64_t, Ban> bans;
	// The text is compared byte for byte with the library's own output, indented by 2 and with a
	// final newline. That library sorts an object's keys, so the order in which the members are
	// listed here does not matter.
	EXPECT_EQ(BanFileText(bans, 5), nlohmann::json({{"bans", nlohmann::json::array()}, {"nextId", 5}}).dump(2) + "\n");

	Ban first;
	first.id = 2;
	first.identifiers = {"ip:192.0.2.1", "license:abc"};
	// Quotes and a line break in a name have to be escaped in the file.
	first.name = "ann \"the\"\nsecond";
	first.reason = "cheating";
	first.since = 1714563600;
	first.until = 1714650000;
	first.by = "console";
	Ban second = first;
	second.id = 9;
	second.until.reset();
	// Added in reverse; the map sorts by number, so ban 2 must still come first in the file.
	bans.emplace(9, second);
	bans.emplace(2, first);

	nlohmann::json document = {{"bans", nlohmann::json::array()}, {"nextId", 10}};
	for (const Ban* ban : {&first, &second})
	{
		document["bans"].push_back({{"id", ban->id},
		                            {"identifiers", ban->identifiers},
		                            {"name", ban->name},
		                            {"reason", ban->reason},
		                            {"since", ban->since},
		                            {"until", ban->until ? nlohmann::json(*ban->until) : nlohmann::json(nullptr)},
		                            {"by", ban->by}});
	}
	EXPECT_EQ(BanFileText(bans, 10), document.dump(2) + "\n");

	// A script's reason may hold any bytes; the file stays JSON.
	bans.at(9).reason = "\xff";
	// A lone 0xFF is not valid UTF-8. The check asks that the result parses, not what stands in
	// place of the byte.
	EXPECT_TRUE(nlohmann::json::accept(BanFileText(bans, 10)));
}

TEST(BanJournalLines, EachLineIsTakenOrRefusedAlone)
{
	Ban ban;
	ban.id = 4;
	ban.identifiers = {"ip:192.0.2.4"};
	ban.reason = "r";
	// Seven lines: a ban, a lift, a lift of a negative number, an object of neither kind, an empty
	// line, a ban without identifiers, and a line cut off in mid-word with no line break, as an
	// interrupted write leaves it.
	std::string text = BanChangeLine({ban, {}}) + BanChangeLine({std::nullopt, {2, 3}}) + "{\"lift\": [-1]}\n" +
	                   "{\"other\": 1}\n" + "\n" + "{\"ban\": {\"id\": 5, \"identifiers\": []}}\n" + "{\"ban\": {\"id\": 6, \"ident";
	BanJournalReading reading = ReadBanJournal(text);
	ASSERT_EQ(reading.changes.size(), 2u);
	EXPECT_EQ(reading.changes[0].ban->id, 4u);
	EXPECT_EQ(reading.changes[1].lifted, (std::vector<uint64_t>{2, 3}));
	EXPECT_THAT(reading.errors,
	            ElementsAreArray({"line 3 is refused: it is neither {\"ban\": ...} nor {\"lift\": [numbers]}",
	                              "line 4 is refused: it is neither {\"ban\": ...} nor {\"lift\": [numbers]}",
	                              "line 6 (#5) is refused: its \"identifiers\" is [], not a list of one or more texts "
	                              "such as \"ip:192.0.2.1\"",
	                              "line 7 is refused: it is no JSON object"}));
}
}
}

namespace ky
{
namespace
{
// Bytes flipped, dropped and repeated at random (the same each run) in a
// good file and journal: nothing ends the reader, every ban taken meets the
// rules, no number is taken twice, and the numbers the folder scan finds
// are never below one that was taken, so no number can be given again.
TEST(BanFile, MangledTextNeverYieldsABanOutsideTheRules)
{
	// Before any edit the bound is tight: "nextId" 301 counts as 300, which is also the number of
	// the last entry.
	std::string file = File({Entry("1"), "{\"id\": 20, \"identifiers\": [\"ip:192.0.2.0/24\", \"license:a\\\"b\"], "
	                                     "\"name\": \"n\\u00e9\", \"reason\": \"r\", \"since\": 5, \"until\": 99}",
	                         Entry("300")},
	                        ", \"nextId\": 301");
	Ban ban;
	ban.id = 44;
	ban.identifiers = {"ip:192.0.2.44"};
	std::string journal = BanChangeLine({ban, {}}) + BanChangeLine({std::nullopt, {1, 20}});

	// A fixed seed, with plain remainders in place of the library's distributions, whose results
	// differ between implementations; a failing round comes back the same everywhere.
	std::mt19937 random(99);
	for (int round = 0; round < 4000; ++round)
	{
		// Odd rounds mangle the file, even ones the journal; the checks below use the same test to
		// know which reader was used.
		std::string text = round % 2 ? file : journal;
		int edits = 1 + static_cast<int>(random() % 4);
		// Erasing can use the text up, and a remainder by a size of 0 would be undefined.
		for (int edit = 0; edit < edits && !text.empty(); ++edit)
		{
			size_t at = random() % text.size();
			switch (random() % 3)
			{
				case 0:
					text[at] = static_cast<char>(random() % 256);
					break;
				case 1:
					text.erase(at, 1 + random() % 8);
					break;
				default:
					// substr makes a copy first, so the text is not inserted from itself while it
					// moves. A length past the end is cut to what is there, here as in the erase
					// above.
					text.insert(at, text.substr(at, 1 + random() % 8));
					break;
			}
		}
		SCOPED_TRACE(text);
		std::vector<Ban> taken;
		if (round % 2)
		{
			taken = ReadBanFile(text).bans;
		}
		else
		{
			// The range refers to a member of the returned reading, which keeps the whole
			// temporary alive until the loop ends.
			for (BanChange& change : ReadBanJournal(text).changes)
			{
				if (change.ban)
				{
					taken.push_back(*change.ban);
				}
			}
		}
		BanNumberScan scan;
		scan.Feed(text);
		scan.Feed(" ");
		std::set<uint64_t> numbers;
		for (const Ban& held : taken)
		{
			EXPECT_GE(held.id, 1u);
			EXPECT_LE(held.id, kMostBanNumber);
			EXPECT_FALSE(held.identifiers.empty());
			for (const std::string& identifier : held.identifiers)
			{
				EXPECT_FALSE(identifier.empty());
			}
			if (round % 2)
			{
				// Asked of the file alone, where a second entry with the same number is refused.
				EXPECT_TRUE(numbers.insert(held.id).second) << held.id;
			}
			// Reader and scan must agree on what a number is: if the reader took one from a
			// spelling the scan passes over, such as an escaped key, this would fail.
			EXPECT_GE(scan.Highest(), held.id);
		}
	}
}
}
}
