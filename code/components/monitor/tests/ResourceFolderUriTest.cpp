/*
 * Checks that a folder and a resource name survive the trip through a file URI, and that such URIs
 * load resources. The first tests parse and build URIs on their own. The fixture's tests add the
 * mounter to a new manager and load scratch folders by URI, then look the name up in the manager
 * to see what the load left there.
 */
#include "GamesrvTestSupport.h"
#include "LocalResourceMounter.h"
#include "ResourceFolderUri.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace
{
TEST(LocalResourceMounter, HandlesOnlyTheExactSchemeFile)
{
	ky::LocalResourceMounter mounter(nullptr);
	const std::pair<const char*, bool> cases[] = {
	    {"file", true}, {"File", false}, {"files", false}, {"fil", false}, {"http", false}, {"", false},
	};
	for (const auto& [scheme, handled] : cases)
	{
		EXPECT_EQ(mounter.HandlesScheme(scheme), handled) << scheme;
	}
}

TEST(ResourceFolderUri, RefusesUrisWithoutAFolderOrAName)
{
	// The last URI has a name but no path, so a fragment alone is not enough.
	for (const char* uri : {"file:///srv/res", "file:///srv/res#", "not a url", "", "file://#monitor"})
	{
		EXPECT_FALSE(ky::ParseResourceFolderUri(uri)) << uri;
	}
}

TEST(ResourceFolderUri, DecodesEscapesAndKeepsABrokenPercent)
{
	struct Case
	{
		const char* uri;
		const char* path;
		const char* name;
	};
	// A percent sign without two hex digits after it stays as it is, as in "100%/x", "a%2/x" and
	// "a%zz". The name is decoded too, so "mon%69tor" gives "monitor", and a double slash in the
	// path is kept.
	const Case cases[] = {
	    {"file:///srv/my%20res#monitor", "/srv/my res", "monitor"},
	    {"file:///srv/100%/x#monitor", "/srv/100%/x", "monitor"},
	    {"file:///srv/a%2/x#monitor", "/srv/a%2/x", "monitor"},
	    {"file:///srv/a%zz#m", "/srv/a%zz", "m"},
	    {"file:///srv//monitor#mon%69tor", "/srv//monitor", "monitor"},
	};
	for (const auto& row : cases)
	{
		auto location = ky::ParseResourceFolderUri(row.uri);
		ASSERT_TRUE(location) << row.uri;
		EXPECT_EQ(location->path, row.path) << row.uri;
		EXPECT_EQ(location->name, row.name) << row.uri;
	}
}

TEST(ResourceFolderUri, AnInstallFolderOfAnyNameComesBackUnchanged)
{
	// These folders hold characters that mean something in a URI: a bare "#" would start the
	// fragment early, and "%41" would come back as "A" if its percent sign were not escaped.
	for (const char* folder :
	     {"/opt/quovan/ostra/system_resources/", "/opt/my server/ostra/", "/opt/100%/ostra/", "/opt/a#b/ostra/",
	      "/opt/%41/ostra/", "/opt/\xc3\xa9t\xc3\xa9/"})
	{
		std::string uri = ky::MakeResourceFolderUri(folder, "monitor");
		ASSERT_FALSE(uri.empty()) << folder;
		auto location = ky::ParseResourceFolderUri(uri);
		ASSERT_TRUE(location) << uri;
		// Each folder ends in a slash and one more is expected before the name, as in "/opt/my
		// server/ostra//monitor": the path is not normalised.
		EXPECT_EQ(location->path, std::string(folder) + "/monitor") << uri;
		EXPECT_EQ(location->name, "monitor") << uri;
	}
}
}

namespace
{
class LocalResourceMounterLoad : public ::testing::Test
{
protected:
	void SetUp() override
	{
		manager = ky::CreateResourceManager();
		mounter = new ky::LocalResourceMounter(manager.GetRef());
		manager->AddMounter(mounter);
	}

	fwRefContainer<ky::ResourceManager> manager;
	fwRefContainer<ky::LocalResourceMounter> mounter;
};

TEST_F(LocalResourceMounterLoad, AFailedLoadLeavesNoResourceBehind)
{
	ky::test::ScratchFolder folder;
	folder.Write({{"bare/readme.txt", "no manifest\n"}});
	const std::string root = folder.Path().string();
	// The causes differ but the error text is the same for all three.
	const std::pair<std::string, std::string> cases[] = {
	    {"no fragment", "file://" + root + "/bare"},
	    {"no manifest", ky::MakeResourceFolderUri(root, "bare")},
	    {"no folder", ky::MakeResourceFolderUri(root, "missing")},
	};
	for (const auto& [what, uri] : cases)
	{
		auto result = mounter->LoadResourceWithError(uri).get();
		ASSERT_FALSE(result.has_value()) << what;
		EXPECT_EQ(result.error().message, "Null resource return value.") << what;
		EXPECT_FALSE(manager->GetResource("bare", false).GetRef()) << what;
		EXPECT_FALSE(manager->GetResource("missing", false).GetRef()) << what;
	}
}

TEST_F(LocalResourceMounterLoad, AFolderWithAManifestLoadsUnderTheFragmentsName)
{
	ky::test::ScratchFolder folder;
	folder.Write({{"with blank/monitor/kymanifest.lua", "ky_version 'cerulean'\ngame 'common'\n"}});
	auto resource = mounter->LoadResource(ky::MakeResourceFolderUri((folder.Path() / "with blank").string(), "monitor")).get();
	ASSERT_TRUE(resource.GetRef());
	EXPECT_EQ(resource->GetName(), "monitor");
	EXPECT_EQ(manager->GetResource("monitor", false).GetRef(), resource.GetRef());
	// Loading only registers the resource; it does not start it.
	EXPECT_NE(resource->GetState(), ky::ResourceState::Started);
}
}
