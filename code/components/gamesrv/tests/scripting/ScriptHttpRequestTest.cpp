// The JSON request of PERFORM_HTTP_REQUEST_INTERNAL: defaults, the fields
// read, the time-out bound, and requests that are refused because the HTTP
// client must not or cannot send them as given.

#include "scripting/ScriptHttpRequest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ky
{
namespace
{
using ::testing::HasSubstr;
using namespace std::chrono_literals;

TEST(ScriptHttpRequest, DefaultsAndFields)
{
	std::string error;
	auto plain = ParseScriptHttpRequest(R"({"url":"http://127.0.0.1/x"})", &error);
	ASSERT_TRUE(plain) << error;
	EXPECT_EQ(plain->method, "GET");
	EXPECT_EQ(plain->data, "");
	EXPECT_TRUE(plain->headers.empty());
	EXPECT_TRUE(plain->followLocation);
	EXPECT_FALSE(plain->responseHeaders);
	EXPECT_EQ(plain->timeout, 30000ms);

	auto full = ParseScriptHttpRequest(
	    R"({"url":"HTTPS://h/","method":"PATCH","data":"b","headers":{"A":"1","N":2,"T":true},)"
	    R"("followLocation":false,"responseHeaders":true,"timeout":250})",
	    &error);
	ASSERT_TRUE(full) << error;
	EXPECT_EQ(full->method, "PATCH");
	EXPECT_EQ(full->data, "b");
	EXPECT_EQ(full->headers, (std::map<std::string, std::string>{{"A", "1"}, {"N", "2"}, {"T", "true"}}));
	EXPECT_FALSE(full->followLocation);
	EXPECT_TRUE(full->responseHeaders);
	EXPECT_EQ(full->timeout, 250ms);

	// An empty table from a script's JSON writer is a list.
	EXPECT_TRUE(ParseScriptHttpRequest(R"({"url":"http://h/","headers":[]})", &error));
}

TEST(ScriptHttpRequest, TheTimeoutIsAtMostThirtySeconds)
{
	std::string error;
	// Each value ends at 30000 ms by its own way: 60000 is cut to the bound, 30000 is the bound
	// itself, and 0, -5 and a value that isn't a number get the default. The last entry carries
	// its own quotes, so the JSON holds the string "10" and not the number.
	for (const char* timeout : {"60000", "30000", "0", "-5", "\"10\""})
	{
		auto request = ParseScriptHttpRequest(std::string(R"({"url":"http://h/","timeout":)") + timeout + "}", &error);
		ASSERT_TRUE(request) << timeout;
		EXPECT_EQ(request->timeout, 30000ms) << timeout;
	}
}

TEST(ScriptHttpRequest, RequestsThatCannotBeSentAreRefusedWithTheReason)
{
	struct Case
	{
		const char* json;
		const char* reason;
	};
	// In the raw strings \r\n stays as JSON escapes, which the parser turns into a real line
	// break. Sent as given, such a method or header value would add a header line of its own to
	// the request. A colon in a name would likewise move the point where the name ends.
	const Case cases[] = {
		{"", "not a JSON object"},
		{"[1]", "not a JSON object"},
		{R"({"method":"GET"})", "no \"url\""},
		{R"({"url":"file:///etc/passwd"})", "only http:// and https:// URLs are requested, not file:///etc/passwd"},
		{R"({"url":"FILE:///etc/passwd"})", "only http://"},
		{R"({"url":"ftp://h/"})", "only http://"},
		{R"({"url":"http://h/","method":"GET / HTTP/1.1\r\nX: y"})", "is not an HTTP method"},
		{R"({"url":"http://h/","headers":{"A":"1\r\nInjected: yes"}})", "the header \"A\""},
		{R"({"url":"http://h/","headers":{"A:B":"1"}})", "the header \"A:B\""},
		{R"({"url":"http://h/","headers":{"":"1"}})", "the header \"\""},
	};
	for (const auto& entry : cases)
	{
		// A fresh string for each case keeps the reason of an earlier refusal from satisfying the
		// check.
		std::string error;
		EXPECT_FALSE(ParseScriptHttpRequest(entry.json, &error)) << entry.json;
		EXPECT_THAT(error, HasSubstr(entry.reason)) << entry.json;
	}
}
}
}
