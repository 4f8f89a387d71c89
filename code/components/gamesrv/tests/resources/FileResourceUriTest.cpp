/*
 * Checks that MakeFileResourceUri and ParseFileResourceUri are inverses, and which URIs the parser
 * refuses.
 */
#include "resources/ServerResourceMounter.h"

#include <gtest/gtest.h>

namespace
{
using ky::MakeFileResourceUri;
using ky::ParseFileResourceUri;

TEST(FileResourceUri, RoundTripsAnyFolderAndName)
{
	// The '#' and '?' must not end the path or the name, and a literal "%41" must not come back as
	// "A".
	const std::pair<std::string, std::string> cases[] = {
		{"/srv/resources/chat", "chat"},
		{"/srv/resources/[cat]/my res#1?", "my res#1?"},
		{"/srv/%41/ünïcode", "ünïcode"},
	};
	for (const auto& [path, name] : cases)
	{
		std::string uri = MakeFileResourceUri(path, name);
		EXPECT_TRUE(uri.starts_with("file:///")) << uri;
		auto parsed = ParseFileResourceUri(uri);
		ASSERT_TRUE(parsed) << uri;
		EXPECT_EQ(parsed->path, path);
		EXPECT_EQ(parsed->name, name);
	}
}

TEST(FileResourceUri, NameDefaultsToTheFolder)
{
	// Without a fragment the last folder is the name, and the closing slash is dropped.
	auto parsed = ParseFileResourceUri("file:///srv/resources/chat/");
	ASSERT_TRUE(parsed);
	EXPECT_EQ(parsed->path, "/srv/resources/chat");
	EXPECT_EQ(parsed->name, "chat");
}

TEST(FileResourceUri, RefusesWhatIsNoAbsoluteFolder)
{
	// Another scheme, a host, cut or non-hex escapes, encoded zero bytes, the bare root and a
	// missing scheme.
	for (const char* uri : {"http://host/x#x", "file://relative/x#x", "file:///x%#x", "file:///x%4#x", "file:///x%zz#x",
	                        "file:///a%00b#x", "file:///x#%00", "file:///#", "chat"})
	{
		EXPECT_FALSE(ParseFileResourceUri(uri)) << uri;
	}
}
}
