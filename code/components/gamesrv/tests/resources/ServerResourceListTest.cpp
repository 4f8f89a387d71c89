// Scans of resource trees written by the tests, loaded by the real manifest
// loader.

#include "GamesrvTestSupport.h"

#include "ResourceMetaDataComponent.h"
#include "resources/ServerResourceList.h"
#include "resources/ServerResourceMounter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace
{
using ky::resources::ScanMessage;
using ky::resources::ScanResult;
using ky::resources::ServerResourceList;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// A manifest that loads without any message.
constexpr const char* kManifest = "ky_version 'cerulean'\ngame 'gta5'\n";

// Gives each test a manager with the real mounter and list component, and a scratch folder whose
// "resources" subfolder is the root of the scan.
class ServerResourceScan : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_manager = fwRefContainer<ky::ResourceManager>(ky::CreateResourceManager());
		m_manager->AddMounter(ky::MakeServerResourceMounter(m_manager));
		m_manager->SetComponent(ServerResourceList::Create());
	}

	// Runs before the members are destroyed, so the resources are reset while their folder still
	// exists.
	void TearDown() override { m_manager->ResetResources(); }

	// Starts from an empty result, because ScanResources adds to the one it is given.
	ScanResult Scan()
	{
		ScanResult result;
		m_manager->GetComponent<ServerResourceList>()->ScanResources(Root(), &result);
		return result;
	}

	std::string Root() const { return (m_folder.Path() / "resources").string(); }

	static std::set<std::string> Names(const ScanResult& result)
	{
		std::set<std::string> names;
		for (const auto& resource : result.resources)
		{
			names.insert(resource->GetName());
		}
		return names;
	}

	// Sorted, so the tests do not depend on the order in which the scan reports.
	static std::vector<std::string> Identifiers(const ScanResult& result)
	{
		std::vector<std::string> identifiers;
		for (const ScanMessage& message : result.messages)
		{
			identifiers.push_back(message.identifier + " " + message.resource);
		}
		std::sort(identifiers.begin(), identifiers.end());
		return identifiers;
	}

	ky::test::ScratchFolder m_folder;
	fwRefContainer<ky::ResourceManager> m_manager;
};

TEST_F(ServerResourceScan, FindsResourcesInCategoriesAndReportsWhatIsWrong)
{
	// Besides the faulty folders, three manifests here are valid but must not load: the second
	// "plain", the one in ".git", and "nested", which lies inside a resource and not in a
	// category.
	m_folder.Write({
		{"resources/plain/kymanifest.lua", kManifest},
		{"resources/[cat]/inner/kymanifest.lua", kManifest},
		{"resources/[cat]/[deeper]/deepest/kymanifest.lua", kManifest},
		{"resources/old/__resource.lua", "game 'gta5'\n"},
		{"resources/[cat]/plain/kymanifest.lua", kManifest},
		{"resources/[withmanifest]/kymanifest.lua", kManifest},
		{"resources/[withmanifest]/child/kymanifest.lua", kManifest},
		{"resources/empty/readme.txt", "no manifest here"},
		{"resources/broken/kymanifest.lua", "this is not lua\n"},
		{"resources/.git/kymanifest.lua", kManifest},
		{"resources/plain/nested/kymanifest.lua", kManifest},
	});

	ScanResult result = Scan();

	EXPECT_EQ(Names(result), (std::set<std::string>{"child", "deepest", "inner", "old", "plain"}));
	// Failed loads count as new as well; the duplicate, the hidden folder and the nested one do
	// not.
	EXPECT_EQ(result.newResources, 7); // the five, the empty folder and the broken one
	EXPECT_EQ(result.reloadedResources, 0);
	// A category with a manifest of its own is reported but still walked, which is why "child" is
	// among the names.
	EXPECT_THAT(Identifiers(result), ElementsAre("category_manifest [withmanifest]", "duplicate_resource plain",
	                                             "load_failed broken", "no_manifest empty", "outdated_manifest old"));

	for (const ScanMessage& message : result.messages)
	{
		if (message.identifier == "duplicate_resource")
		{
			// "[cat]" sorts before "plain", so the category's copy is used.
			EXPECT_THAT(message.args, ElementsAre(Root() + "/[cat]/plain", Root() + "/plain"));
		}
		if (message.identifier == "load_failed")
		{
			EXPECT_EQ(message.kind, 2);
			ASSERT_EQ(message.args.size(), 1u);
			// Only the start is compared; the rest is the reason the loader gives for the failed
			// parse.
			EXPECT_THAT(message.args[0], ::testing::StartsWith("Could not parse resource metadata file " + Root() +
			                                                     "/broken/kymanifest.lua: "));
		}
		else
		{
			EXPECT_EQ(message.kind, 1) << message.identifier;
		}
	}

	// Loaded, not started; failed loads leave nothing behind in the manager.
	auto inner = m_manager->GetResource("inner", false);
	ASSERT_TRUE(inner);
	EXPECT_EQ(inner->GetState(), ky::ResourceState::Stopped);
	EXPECT_EQ(inner->GetPath(), Root() + "/[cat]/inner");
	EXPECT_FALSE(m_manager->GetResource("broken", false));
	EXPECT_FALSE(m_manager->GetResource("empty", false));
	EXPECT_FALSE(m_manager->GetResource("nested", false));
}

TEST_F(ServerResourceScan, ScanningAgainReadsKnownManifestsAndAddsNewOnes)
{
	m_folder.Write({{"resources/a/kymanifest.lua", kManifest}, {"resources/b/kymanifest.lua", kManifest}});
	ScanResult first = Scan();
	ASSERT_EQ(first.newResources, 2);

	// Between the scans "a" stays as it is, "b" gets another game and "c" appears.
	m_folder.Write({{"resources/b/kymanifest.lua", "ky_version 'cerulean'\ngame 'rdr3'\n"},
	                {"resources/c/kymanifest.lua", kManifest}});
	ScanResult second = Scan();
	EXPECT_EQ(second.newResources, 1);
	// Both known manifests are read again, but only the one whose content differs counts as
	// updated.
	EXPECT_EQ(second.reloadedResources, 2);
	EXPECT_EQ(second.updatedResources, 1);
	EXPECT_EQ(Names(second), (std::set<std::string>{"a", "b", "c"}));
	EXPECT_THAT(second.messages, IsEmpty());

	auto b = m_manager->GetResource("b", false)->GetComponent<ky::ResourceMetaDataComponent>();
	// The new value replaces the old one; "gta5" must not remain beside it.
	EXPECT_EQ(b->GetAllEntries()["game"], std::vector<std::string>{"rdr3"});
}

TEST_F(ServerResourceScan, KnownResourceWhoseManifestBreaksStaysAndIsReported)
{
	m_folder.Write({{"resources/a/kymanifest.lua", kManifest}});
	Scan();
	m_folder.Write({{"resources/a/kymanifest.lua", "error('oops')\n"}});
	ScanResult result = Scan();
	EXPECT_THAT(Identifiers(result), ElementsAre("load_failed a"));
	// The resource stays known to the manager, yet is left out of this scan's list of resources.
	EXPECT_TRUE(m_manager->GetResource("a", false));
	EXPECT_THAT(Names(result), IsEmpty());
}

TEST_F(ServerResourceScan, BrokenResourceLoadsOnceItIsFixed)
{
	// An unfinished Lua expression, so the first load fails.
	m_folder.Write({{"resources/a/kymanifest.lua", "(\n"}});
	EXPECT_THAT(Identifiers(Scan()), ElementsAre("load_failed a"));
	m_folder.Write({{"resources/a/kymanifest.lua", kManifest}});
	ScanResult result = Scan();
	EXPECT_EQ(Names(result), std::set<std::string>{"a"});
	// The failed load left no resource behind, so the repaired one counts as new and not as
	// reloaded.
	EXPECT_EQ(result.newResources, 1);
}

TEST_F(ServerResourceScan, CategoryLinkedBackIntoItselfIsWalkedOnce)
{
	m_folder.Write({{"resources/[cat]/a/kymanifest.lua", kManifest}});
	// The brackets make the link a category, so the scan enters it and meets the root again:
	// resources/[cat]/[loop]/[cat]/[loop] and so on. Without remembering the folders already
	// walked it would keep descending.
	std::filesystem::create_directory_symlink(m_folder.Path() / "resources", m_folder.Path() / "resources/[cat]/[loop]");
	ScanResult result = Scan();
	EXPECT_EQ(Names(result), std::set<std::string>{"a"});
}

TEST_F(ServerResourceScan, MissingRootFindsNothing)
{
	// Nothing was written, so the "resources" folder does not exist.
	ScanResult result = Scan();
	EXPECT_EQ(result.newResources, 0);
	EXPECT_THAT(result.resources, IsEmpty());
	EXPECT_THAT(result.messages, IsEmpty());
}

TEST_F(ServerResourceScan, ResultsAddUp)
{
	m_folder.Write({{"resources/a/kymanifest.lua", kManifest}});
	ScanResult result;
	// The counter and the message stand for an earlier scan into the same result: 5 + 1 gives 6,
	// and the one message stays because this scan reports none.
	result.newResources = 5;
	result.messages.push_back({0, "earlier", "note", {}});
	m_manager->GetComponent<ServerResourceList>()->ScanResources(Root(), &result);
	EXPECT_EQ(result.newResources, 6);
	EXPECT_EQ(result.messages.size(), 1u);
	EXPECT_EQ(result.resources.size(), 1u);
}

TEST_F(ServerResourceScan, MounterDoesNotTakeOverALoadedName)
{
	// The second folder lies outside the scanned root, so only the explicit add below reaches it.
	m_folder.Write({{"resources/a/kymanifest.lua", kManifest}, {"elsewhere/a/kymanifest.lua", kManifest}});
	Scan();
	auto first = m_manager->GetResource("a", false);
	// The URI carries the taken name "a" with a different folder. The add must yield nothing, and
	// the manager must still hold the same object as before.
	auto result = m_manager->AddResourceWithError(ky::MakeFileResourceUri((m_folder.Path() / "elsewhere/a").string(), "a"))
	                  .get();
	EXPECT_FALSE(result);
	EXPECT_EQ(m_manager->GetResource("a", false), first);
}
}
