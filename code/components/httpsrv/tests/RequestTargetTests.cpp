// Request targets in absolute form become the origin form the handlers are
// routed by; every other target stays as it came.

#include "http1/RequestTarget.h"

#include <gtest/gtest.h>

using namespace net::http1;

TEST(RequestTarget, AbsoluteFormBecomesPathAndAuthority)
{
	struct Case
	{
		std::string_view target;
		std::string_view path;
		std::string_view authority;
	};
	const Case cases[] = {
	    {"http://127.0.0.1:30120/info.json", "/info.json", "127.0.0.1:30120"},
	    {"http://[::1]:30120/client?x=1&y=/z", "/client?x=1&y=/z", "[::1]:30120"},
	    {"HTTPS://Example.org/a/b", "/a/b", "Example.org"},
	    {"http://host", "/", "host"},
	    {"http://host?q", "/?q", "host"},
	};
	for (const auto& [target, path, authority] : cases)
	{
		auto origin = ToOriginForm(target);
		ASSERT_TRUE(origin) << target;
		EXPECT_EQ(origin->path, path) << target;
		EXPECT_EQ(origin->authority, authority) << target;
	}
}

TEST(RequestTarget, OtherTargetsStayAsTheyCame)
{
	for (std::string_view target : {"/info.json", "*", "/http://host/x", "ftp://host/x", "http:/x", "http:///x",
	                                 "httpx://host/x", "http"})
	{
		EXPECT_FALSE(ToOriginForm(target)) << target;
	}
}
