// The request-head parser on the cases that separate a correct HTTP/1.x
// reader from a sloppy one: segmenting, line ends, folding, the slot limit
// and what counts as malformed.

#include "http1/HeadParser.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace net::http1;

namespace
{
struct Parsed
{
	int result;
	RequestHead head;
	std::vector<HeaderField> headers;
};

Parsed Parse(std::string_view text, size_t slots = 50, size_t previous = 0)
{
	Parsed parsed{};
	std::vector<HeaderField> fields(slots);
	parsed.result = ParseRequestHead(text.data(), text.size(), previous, parsed.head, fields);
	fields.resize(parsed.result > 0 ? parsed.head.headerCount : 0);
	parsed.headers = fields;
	return parsed;
}
}

TEST(HeadParser, ReadsRequestLineAndHeadersInOrder)
{
	std::string text = "POST /a/b?c=d HTTP/1.1\r\nHost: x\r\nContent-Length:  3 \r\nX-Empty:\r\n\r\nabc";
	auto p = Parse(text);
	ASSERT_EQ(p.result, static_cast<int>(text.size() - 3));
	EXPECT_EQ(p.head.method, "POST");
	EXPECT_EQ(p.head.path, "/a/b?c=d");
	EXPECT_EQ(p.head.minorVersion, 1);
	ASSERT_EQ(p.headers.size(), 3u);
	EXPECT_EQ(p.headers[0].name, "Host");
	EXPECT_EQ(p.headers[0].value, "x");
	EXPECT_EQ(p.headers[1].name, "Content-Length");
	EXPECT_EQ(p.headers[1].value, "3");
	EXPECT_EQ(p.headers[2].name, "X-Empty");
	EXPECT_EQ(p.headers[2].value, "");
}

TEST(HeadParser, EveryPrefixOfACompleteHeadIsIncomplete)
{
	std::string text = "GET / HTTP/1.0\r\nA: b\r\n folded  \r\n\r\n";
	for (size_t n = 0; n < text.size(); ++n)
	{
		EXPECT_EQ(Parse(text.substr(0, n)).result, kIncomplete) << n;
	}
	EXPECT_EQ(Parse(text).result, static_cast<int>(text.size()));
}

TEST(HeadParser, PreviousLengthFindsTerminatorSplitAcrossSegments)
{
	std::string text = "GET / HTTP/1.1\r\nA: b\r\n\r\n";
	for (size_t previous = 1; previous < text.size(); ++previous)
	{
		EXPECT_EQ(Parse(text, 50, previous).result, static_cast<int>(text.size())) << previous;
	}
	EXPECT_EQ(Parse(text.substr(0, text.size() - 1), 50, text.size() - 2).result, kIncomplete);
}

TEST(HeadParser, FoldedLineIsEntryWithEmptyName)
{
	auto p = Parse("GET / HTTP/1.1\r\nX-Long: one\r\n\t two\r\n\r\n");
	ASSERT_GT(p.result, 0);
	ASSERT_EQ(p.headers.size(), 2u);
	EXPECT_EQ(p.headers[1].name, "");
	EXPECT_EQ(p.headers[1].value, "two");
}

TEST(HeadParser, AcceptsBareLineFeedsAndLeadingEmptyLine)
{
	auto p = Parse("\r\nGET /x HTTP/1.1\nHost: h\n\n");
	ASSERT_GT(p.result, 0);
	EXPECT_EQ(p.head.path, "/x");
	ASSERT_EQ(p.headers.size(), 1u);
	EXPECT_EQ(p.headers[0].value, "h");
}

TEST(HeadParser, FiftyHeadersFitAndFiftyOneAreTooMany)
{
	auto build = [](int count) {
		std::string text = "GET / HTTP/1.1\r\n";
		for (int i = 0; i < count; ++i)
		{
			text += "H" + std::to_string(i) + ": v\r\n";
		}
		return text + "\r\n";
	};
	EXPECT_GT(Parse(build(50)).result, 0);
	EXPECT_EQ(Parse(build(51)).result, kTooManyHeaders);
}

TEST(HeadParser, KeepsBytesAboveAsciiInTargetAndValue)
{
	auto p = Parse("GET /caf\xc3\xa9 HTTP/1.1\r\nX: \xc3\xa9t\xc3\xa9\r\n\r\n");
	ASSERT_GT(p.result, 0);
	EXPECT_EQ(p.head.path, "/caf\xc3\xa9");
	EXPECT_EQ(p.headers[0].value, "\xc3\xa9t\xc3\xa9");
}

TEST(HeadParser, RejectsWhatIsNotAnHttp1Head)
{
	using namespace std::string_literals;
	const std::string cases[] = {
	    "GET / HTTP/2.0\r\n\r\n"s,              // not HTTP/1.x
	    "GET / HTTP/1.x\r\n\r\n"s,              // minor not a digit
	    "GET / http/1.1\r\n\r\n"s,              // protocol name is case-sensitive
	    "GET /\r\n\r\n"s,                       // HTTP/0.9 form
	    "G(T / HTTP/1.1\r\n\r\n"s,              // method not a token
	    " GET / HTTP/1.1\r\n\r\n"s,             // leading blank
	    "GET  HTTP/1.1\r\n\r\n"s,               // no target (two blanks collapse)
	    "GET /a\x01 HTTP/1.1\r\n\r\n"s,         // control byte in target
	    "GET / HTTP/1.1\r\nA : b\r\n\r\n"s,     // blank before colon
	    "GET / HTTP/1.1\r\n: b\r\n\r\n"s,       // empty name
	    "GET / HTTP/1.1\r\nA b\r\n\r\n"s,       // no colon
	    "GET / HTTP/1.1\r\nA: b\0c\r\n\r\n"s,   // control byte in value
	    "GET / HTTP/1.1\r\n folded\r\n\r\n"s,   // fold without a header before it
	    "GET / HTTP/1.1\rX: y\r\n\r\n"s,        // CR without LF
	    "GET / HTTP/1.1\r\nA: b\r\n\rx"s,       // CR without LF at the end
	};
	for (const auto& text : cases)
	{
		EXPECT_EQ(Parse(text).result, kMalformed) << text;
	}
}
