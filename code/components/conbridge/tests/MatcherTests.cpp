#include "ProfileViewLink.h"

#include <gtest/gtest.h>

using namespace conbridge;

TEST(HttpMatcher, WantsAWholeRequestLineEndingInAnHttpVersion)
{
	using enum net::MultiplexPatternMatchResult;
	struct Case
	{
		std::string_view bytes;
		net::MultiplexPatternMatchResult result;
	};
	const Case cases[] = {
		{"GET / HTTP/1.1\r\n", Match},
		{"GET /profileData.json HTTP/1.0\r\nHost: x\r\n", Match},
		{"GET / HTTP/1.1\r", NeedMoreData},
		{"GET / HTTP/1.1", NeedMoreData},
		{"GET / HTT", NeedMoreData},
		{"GET / HTTP/1.1\rX", NoMatch},
		{std::string_view("PPCR\0\xD3\0\0\0\x0A\r\n", 12), NoMatch},
		// A first line shorter than the version: nothing before the bytes is read.
		{"ab\r\n0123456789", NoMatch},
		{"HTTP/1.\r\nxxxxxx", NoMatch},
		{"xHTTP/1.1\r\nxxxx", Match},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(MatchHttpRequest(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end())), c.result) << c.bytes;
	}
}

TEST(ProfileView, StoredProfileIsNullFirstThenCompactUtf8WithInvalidBytesReplaced)
{
	EXPECT_EQ(StoredProfileText(), "null");
	StoreViewedProfile(nlohmann::json{{"name", "h\xC3\xA9 \xFF"}, {"list", {1, 2}}});
	EXPECT_EQ(StoredProfileText(), "{\"list\":[1,2],\"name\":\"h\xC3\xA9 \xEF\xBF\xBD\"}");
	StoreViewedProfile(nlohmann::json::array());
	EXPECT_EQ(StoredProfileText(), "[]");
}

TEST(ProfileView, LinkLoadsTheRouteFromLoopback)
{
	EXPECT_EQ(ProfileViewUrl("https://front.example/inspector.html"),
	          "https://front.example/inspector.html?loadTimelineFromURL=http://127.0.0.1:29100/profileData.json");
}
