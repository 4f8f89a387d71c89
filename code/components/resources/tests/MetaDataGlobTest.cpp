// Manifest file patterns over a fixture tree: wildcards, recursion, exact
// case, missing entries and their reportable flag, and the containment of
// every pattern inside the resource's folder.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ky;
using namespace ky::test;

namespace
{
class MetaDataGlob : public ::testing::Test
{
protected:
	void SetUp() override
	{
		for (const char* file : {"main.lua", "shared.lua", "file1.txt", "file10.txt", "client/main.lua",
		                         "client/ui/menu.lua", "client/ui/deep/x.lua", "client/readme.md",
		                         "data/a/config.json", "data/b/config.json", "data/b/other.json",
		                         "axb/x", "ab/x", "acb/y", "abc/x", "folder.lua/inner.txt"})
		{
			m_tree.Write("res/" + std::string(file));
		}
		m_tree.MakeFolder("res/emptydir");
		m_tree.Write("outside/secret.lua");
		m_tree.Write("res-sibling/leak.lua");
		m_resource = AddLoadedResource(m_manager.GetRef(), "globbed", {}, Root());
	}

	std::string Root() const { return m_tree / "res"; }

	std::vector<std::string> Glob(const std::string& value)
	{
		return m_resource->GetComponent<ResourceMetaDataComponent>()->GlobValueVector(value);
	}

	ScratchFolder m_tree{"resources-test"};
	fwRefContainer<ResourceManager> m_manager = MakeManager();
	fwRefContainer<Resource> m_resource;
};

using Matches = std::vector<std::string>;
}

TEST_F(MetaDataGlob, PatternsMatchTheirFilesOnceInByteOrder)
{
	struct Case
	{
		std::string pattern;
		Matches expected;
	};
	const std::vector<Case> cases = {
	    {"*.lua", {"main.lua", "shared.lua"}},
	    {"client/**/*.lua", {"client/main.lua", "client/ui/deep/x.lua", "client/ui/menu.lua"}},
	    {"**.lua", {"client/main.lua", "client/ui/deep/x.lua", "client/ui/menu.lua", "main.lua", "shared.lua"}},
	    {"data/*/config.json", {"data/a/config.json", "data/b/config.json"}},
	    {"a*b/x", {"ab/x", "axb/x"}},
	    {"a**/x", {"ab/x", "abc/x", "axb/x"}},
	    {"file?.txt", {"file1.txt"}},
	    {"Client/Main.lua", {}},
	    {"client/main.lua", {"client/main.lua"}},
	    {"client", {}},
	    {"", {}},
	    {"./client//ui/../main.lua", {"client/main.lua"}},
	    {"client\\ui\\menu.lua", {"client/ui/menu.lua"}},
	    {"@other/file.lua", {"@other/file.lua"}},
	    {"{a,b}/*.lua", {}},
	    {"data/[ab]/config.json", {}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.pattern);
		EXPECT_EQ(Glob(c.pattern), c.expected);
	}
}

TEST_F(MetaDataGlob, ValuesOfAKeyExpandInDeclarationOrderWithRepeats)
{
	auto* metaData = m_resource->GetComponent<ResourceMetaDataComponent>().GetRef();
	metaData->AddMetaData("file", "shared.lua", {"kymanifest.lua", 1});
	metaData->AddMetaData("file", "*.lua", {"kymanifest.lua", 2});
	EXPECT_EQ(metaData->GlobEntriesVector("file"), (Matches{"shared.lua", "main.lua", "shared.lua"}));
}

TEST_F(MetaDataGlob, MissingEntriesSayWhetherTheyAreWorthReporting)
{
	Manifests()["checked"] = {{"file", "main.lua"},        {"file", "missing.lua"}, {"file", "*.xyz"},
	                          {"file", "nofolder/*.lua"},  {"file", "client"},      {"file", ""},
	                          {"file", "@elsewhere/x.lua"}, {"file", "emptydir/*"},  {"file", "../outside/secret.lua"}};
	auto resource = AddLoadedResource(m_manager.GetRef(), "checked", Manifests()["checked"], Root());
	auto missing = resource->GetComponent<ResourceMetaDataComponent>()->GlobMissingEntriesVector("file");

	std::vector<std::tuple<std::string, bool, int>> seen;
	for (const auto& entry : missing)
	{
		seen.emplace_back(entry.value, entry.reportable, entry.location.line);
	}
	EXPECT_EQ(seen, (std::vector<std::tuple<std::string, bool, int>>{{"missing.lua", true, 2},
	                                                                  {"*.xyz", false, 3},
	                                                                  {"nofolder/*.lua", true, 4},
	                                                                  {"client", false, 5},
	                                                                  {"", false, 6},
	                                                                  {"emptydir/*", false, 8},
	                                                                  {"../outside/secret.lua", true, 9}}));
}

TEST_F(MetaDataGlob, ReloadPairsValuesWithTheirNewLocations)
{
	Manifests()["reloaded"] = {{"file", "gone.lua"}};
	auto resource = AddLoadedResource(m_manager.GetRef(), "reloaded", Manifests()["reloaded"], Root());
	auto* metaData = resource->GetComponent<ResourceMetaDataComponent>().GetRef();

	Manifests()["reloaded"] = {{"other", "x"}, {"other", "y"}, {"file", "still-gone.lua"}};
	ASSERT_FALSE(metaData->LoadMetaData(Root()));
	auto missing = metaData->GlobMissingEntriesVector("file");
	ASSERT_EQ(missing.size(), 1u);
	EXPECT_EQ(missing[0].value, "still-gone.lua");
	EXPECT_EQ(missing[0].location.line, 3);
}

TEST_F(MetaDataGlob, DotDotNeverLeavesTheResourceFolder)
{
	for (const std::string& pattern : {std::string("../outside/secret.lua"), std::string("../outside/*.lua"),
	                                   std::string("client/../../outside/secret.lua"), std::string("../res-sibling/*.lua"),
	                                   std::string("**/../../outside/*.lua"), std::string("x ../../outside/secret.lua"),
	                                   std::string("%{v}/../../outside/secret.lua")})
	{
		SCOPED_TRACE(pattern);
		EXPECT_EQ(Glob(pattern), Matches{});
	}
	EXPECT_EQ(Glob("client/../main.lua"), Matches{"main.lua"});
}

TEST_F(MetaDataGlob, SymbolicLinksMayNotLeadOutAndRecursionDoesNotFollowThem)
{
	namespace fs = std::filesystem;
	const fs::path root = Root();
	fs::create_directory_symlink(m_tree / "outside", root / "linked-out");
	fs::create_symlink(m_tree / "outside/secret.lua", root / "secret-link.lua");
	fs::create_directory_symlink(root / "client/ui", root / "linked-in");
	fs::create_symlink(root / "main.lua", root / "alias.lua");

	EXPECT_EQ(Glob("linked-out/secret.lua"), Matches{});
	EXPECT_EQ(Glob("linked-out/*.lua"), Matches{});
	EXPECT_EQ(Glob("secret-link.lua"), Matches{});
	// Links that stay inside are fine when named, but ** does not walk them.
	EXPECT_EQ(Glob("alias.lua"), Matches{"alias.lua"});
	EXPECT_EQ(Glob("linked-in/menu.lua"), Matches{"linked-in/menu.lua"});
	EXPECT_EQ(Glob("**/menu.lua"), Matches{"client/ui/menu.lua"});
	EXPECT_EQ(Glob("**/secret.lua"), Matches{});
}

TEST(MetaDataStore, EntriesKeepDeclarationOrderPerKeyAndKeysInByteOrder)
{
	auto manager = MakeManager();
	auto resource = AddLoadedResource(manager.GetRef(), "entries",
	                                  {{"zeta", "1"}, {"alpha", "b"}, {"alpha", "a"}, {"Beta", "x"}});
	auto all = resource->GetComponent<ResourceMetaDataComponent>()->GetAllEntries();
	std::vector<std::string> keys;
	for (const auto& [key, values] : all)
	{
		keys.push_back(key);
	}
	EXPECT_EQ(keys, (std::vector<std::string>{"Beta", "alpha", "zeta"}));
	EXPECT_EQ(all["alpha"], (std::vector<std::string>{"b", "a"}));
}
