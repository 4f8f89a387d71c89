// The parts of a /files/ request: the names it asks for, the entity tag it
// holds and the one range it wants.

#include "files/FileRequest.h"

#include <gtest/gtest.h>

namespace
{
using namespace ky::files;

TEST(FileRequest, TargetsAreDecodedNamesOrNothing)
{
	struct Case
	{
		const char* target;
		// Resource and file name, or nullopt where the target must be refused.
		std::optional<std::pair<std::string, std::string>> expected;
	};
	// The query is cut off and percent codes are decoded, but the name isn't normalised: %2e%2e
	// comes back as "..", and a doubled slash leaves a file name that starts with one. The result
	// is a name to look up, not a checked path. A zero byte, a cut or non-hex code and an empty
	// resource or file name give nothing.
	const Case cases[] = {
		{"/files/res/resource.rpf", std::pair{"res", "resource.rpf"}},
		{"/files/res/stream/a%20b.ytd?x=1", std::pair{"res", "stream/a b.ytd"}},
		{"/files/res/%2e%2e/%2e%2e/etc/passwd", std::pair{"res", "../../etc/passwd"}},
		{"/files/res//etc/passwd", std::pair{"res", "/etc/passwd"}},
		{"/files/res/a%00b", std::nullopt},
		{"/files/res/a%2", std::nullopt},
		{"/files/res/a%zz", std::nullopt},
		{"/files/res/", std::nullopt},
		{"/files/res", std::nullopt},
		{"/files//file", std::nullopt},
		{"/other/res/file", std::nullopt},
	};
	for (const Case& item : cases)
	{
		auto target = ParseFileTarget(item.target);
		ASSERT_EQ(target.has_value(), item.expected.has_value()) << item.target;
		if (target)
		{
			EXPECT_EQ(target->resource, item.expected->first) << item.target;
			EXPECT_EQ(target->file, item.expected->second) << item.target;
		}
	}
}

TEST(FileRequest, EntityTagsMatchQuotedWeakListedOrAny)
{
	EXPECT_TRUE(MatchesEntityTag("\"abc\"", "abc"));
	EXPECT_TRUE(MatchesEntityTag("abc", "abc"));
	EXPECT_TRUE(MatchesEntityTag("W/\"abc\"", "abc"));
	EXPECT_TRUE(MatchesEntityTag("\"x\", \"abc\"", "abc"));
	EXPECT_TRUE(MatchesEntityTag("*", "abc"));
	// No header matches nothing, and an empty tag matches nothing even when the file's own tag is
	// empty.
	EXPECT_FALSE(MatchesEntityTag("", "abc"));
	EXPECT_FALSE(MatchesEntityTag("\"abcd\"", "abc"));
	EXPECT_FALSE(MatchesEntityTag("\"\"", ""));
}

TEST(FileRequest, OnlyTheFilesOwnStrongTagLetsARangeBeServed)
{
	// Without a condition the range may be served.
	EXPECT_TRUE(RangeValidatorHolds("", "abc"));
	EXPECT_TRUE(RangeValidatorHolds("\"abc\"", "abc"));
	EXPECT_TRUE(RangeValidatorHolds(" \"abc\" ", "abc"));
	// An older file's tag, a weak tag, an unquoted one, a list, a date.
	EXPECT_FALSE(RangeValidatorHolds("\"abd\"", "abc"));
	// MatchesEntityTag accepts a weak tag; here it is refused, because a client joins ranges byte
	// by byte and needs identical bytes.
	EXPECT_FALSE(RangeValidatorHolds("W/\"abc\"", "abc"));
	EXPECT_FALSE(RangeValidatorHolds("abc", "abc"));
	EXPECT_FALSE(RangeValidatorHolds("\"abc\", \"abd\"", "abc"));
	EXPECT_FALSE(RangeValidatorHolds("Sat, 02 Jan 2027 10:00:00 GMT", "abc"));
}

TEST(FileRequest, OneRangeIsServedPartlyAndOthersWhole)
{
	struct Case
	{
		const char* header;
		uint64_t size;
		RangeKind kind;
		uint64_t first;
		uint64_t length;
	};
	// With 100 bytes, 90-500 is cut at byte 99 and gives 10 bytes, -30 starts at 100 - 30 = 70,
	// and -300 is cut to all 100 but stays Partial. A start at or past the end, or a suffix of 0,
	// is Unsatisfiable. Headers that are malformed, reversed, in another unit or list several
	// ranges are ignored, which means the whole file.
	const Case cases[] = {
		{"", 100, RangeKind::Whole, 0, 0},
		{"bytes=0-9", 100, RangeKind::Partial, 0, 10},
		{"bytes=90-", 100, RangeKind::Partial, 90, 10},
		{"bytes=90-500", 100, RangeKind::Partial, 90, 10},
		{"bytes=-30", 100, RangeKind::Partial, 70, 30},
		{"bytes=-300", 100, RangeKind::Partial, 0, 100},
		{"bytes=100-", 100, RangeKind::Unsatisfiable, 0, 0},
		{"bytes=-0", 100, RangeKind::Unsatisfiable, 0, 0},
		{"bytes=0-", 0, RangeKind::Unsatisfiable, 0, 0},
		{"bytes=5-2", 100, RangeKind::Whole, 0, 0},
		{"bytes=0-1,5-6", 100, RangeKind::Whole, 0, 0},
		{"items=0-1", 100, RangeKind::Whole, 0, 0},
		{"bytes=a-b", 100, RangeKind::Whole, 0, 0},
	};
	for (const Case& item : cases)
	{
		RangeAnswer answer = ParseRange(item.header, item.size);
		EXPECT_EQ(answer.kind, item.kind) << item.header;
		// In the other rows the zeros only fill the fields; the range is not checked there.
		if (item.kind == RangeKind::Partial)
		{
			EXPECT_EQ(answer.range.first, item.first) << item.header;
			EXPECT_EQ(answer.range.length, item.length) << item.header;
		}
	}
}
}
