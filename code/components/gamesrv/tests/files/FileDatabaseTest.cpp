// The client file list of a resource loaded by the real manifest loader,
// and the file database built from it: hashes, and a second build that
// rebuilds only what changed.

#include "files/ClientFiles.h"
#include "files/FileDatabase.h"
#include "GamesrvTestSupport.h"

#include "ResourceMetaDataComponent.h"
#include "resources/ServerResourceList.h"
#include "resources/ServerResourceMounter.h"

#include <botan/hash.h>
#include <botan/hex.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace
{
using ::testing::ElementsAre;

constexpr const char* kManifest = R"(ky_version 'cerulean'
game 'gta5'
client_scripts { 'client/*.lua' }
shared_script 'shared.lua'
server_script 'server.lua'
server_script 'both.lua'
file 'both.lua'
files { 'html/**' }
ui_page 'html/index.html'
server_only 'html/secret.txt'
file 'stream/packed.ytd'
)";

// Gives lower-case hex, since the false argument turns capitals off. The tests compare hashes as
// strings, so the letter case matters.
std::string Sha1(const std::string& bytes)
{
	auto hash = Botan::HashFunction::create_or_throw("SHA-1");
	hash->update(bytes);
	return Botan::hex_encode(hash->final(), false);
}

class ResourceFiles : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// car.ytd has a known size and content so that its hash and size can be checked, and
		// deep/wheel.ytd shows that folders below stream/ are searched too.
		m_folder.Write({
			{"resources/demo/kymanifest.lua", kManifest},
			{"resources/demo/client/a.lua", "print('a')"},
			{"resources/demo/client/b.lua", "print('b')"},
			{"resources/demo/shared.lua", "shared = true"},
			{"resources/demo/server.lua", "SECRET SERVER CODE"},
			{"resources/demo/both.lua", "listed for both"},
			{"resources/demo/html/index.html", "<p>ui</p>"},
			{"resources/demo/html/secret.txt", "not for clients"},
			{"resources/demo/stream/car.ytd", std::string(3000, 'c')},
			{"resources/demo/stream/packed.ytd", "stream files are never packed"},
			{"resources/demo/stream/deep/wheel.ytd", "wheel"},
			{"outside/passwd", "outside the resource"},
		});
		// Both links have existing targets, so their absence from the expected stream list comes
		// from how links are treated and not from a dangling path.
		std::filesystem::create_symlink(m_folder.Path() / "outside/passwd", Root() + "/stream/link.ytd");
		std::filesystem::create_directory_symlink(m_folder.Path() / "outside", Root() + "/stream/linkdir");

		m_manager = fwRefContainer<ky::ResourceManager>(ky::CreateResourceManager());
		m_manager->AddMounter(ky::MakeServerResourceMounter(m_manager));
		// The list has to be a component of the manager before the scan, which fetches it from
		// there.
		m_manager->SetComponent(ky::resources::ServerResourceList::Create());
		ky::resources::ScanResult result;
		m_manager->GetComponent<ky::resources::ServerResourceList>()->ScanResources(
		    (m_folder.Path() / "resources").string(), &result);
		m_resource = m_manager->GetResource("demo", false);
		// A fatal failure in SetUp keeps the test body from running, so the tests can use
		// m_resource without checking it.
		ASSERT_TRUE(m_resource.GetRef());
	}

	void TearDown() override { m_manager->ResetResources(); }

	std::string Root() const { return (m_folder.Path() / "resources/demo").string(); }

	// Collects the client files anew on each call but names the same cache folder, which is how a
	// later build in the same test finds what an earlier one left.
	ky::files::BuildRequest Request()
	{
		return {Root(), (m_folder.Path() / "cache/files/demo").string(), ky::files::CollectClientFiles(m_resource.GetRef()),
		        {}};
	}

	// Declared first and so destroyed last: the files stay on disk until the references to the
	// manager and the resource are gone.
	ky::test::ScratchFolder m_folder;
	fwRefContainer<ky::ResourceManager> m_manager;
	fwRefContainer<ky::Resource> m_resource;
};

TEST_F(ResourceFiles, ClientFilesAreTheClientDirectivesAndTheManifestOnly)
{
	// ElementsAre also checks the order, so both lists must come out sorted by path.
	// kymanifest.lua is expected although no directive names it.
	ky::files::ClientFileList list = ky::files::CollectClientFiles(m_resource.GetRef());
	EXPECT_THAT(list.packaged, ElementsAre("client/a.lua", "client/b.lua", "html/index.html", "kymanifest.lua",
	                                       "shared.lua"));
	EXPECT_THAT(list.stream, ElementsAre("stream/car.ytd", "stream/deep/wheel.ytd", "stream/packed.ytd"));
}

TEST_F(ResourceFiles, BuildsOnceAndAgainOnlyWhatChanged)
{
	// The cache folder doesn't exist yet, so the package is built and all three stream files are
	// hashed: car.ytd, deep/wheel.ytd and packed.ytd.
	auto first = ky::files::BuildResourceFiles(Request());
	ASSERT_TRUE(first) << first.error();
	EXPECT_TRUE(first->packageRebuilt);
	EXPECT_EQ(first->streamFilesHashed, 3);
	// Refers into first, which must stay alive and unchanged because the later builds are compared
	// with it.
	const auto& files = first->set.files;
	ASSERT_TRUE(files.contains("resource.rpf"));
	EXPECT_FALSE(files.at("resource.rpf").stream);
	// The package's hash covers the bytes on disk, so it is worked out again from the file at
	// hostPath.
	std::ifstream package(files.at("resource.rpf").hostPath, std::ios::binary);
	std::string packageBytes((std::istreambuf_iterator<char>(package)), {});
	EXPECT_EQ(files.at("resource.rpf").hash, Sha1(packageBytes));
	EXPECT_EQ(files.at("stream/car.ytd").hash, Sha1(std::string(3000, 'c')));
	EXPECT_EQ(files.at("stream/car.ytd").size, 3000u);
	EXPECT_TRUE(files.at("stream/car.ytd").stream);

	// As after a restart: nothing changed, nothing is built or hashed.
	auto second = ky::files::BuildResourceFiles(Request());
	ASSERT_TRUE(second) << second.error();
	EXPECT_FALSE(second->packageRebuilt);
	EXPECT_EQ(second->streamFilesHashed, 0);
	EXPECT_EQ(second->set.files.at("resource.rpf").hash, files.at("resource.rpf").hash);

	// One client file and one stream file edited.
	m_folder.Write({{"resources/demo/client/a.lua", "print('edited')"},
	                {"resources/demo/stream/car.ytd", std::string(3001, 'd')}});
	// Both edited files also change length, car.ytd from 3000 to 3001 bytes, so the edit can be
	// noticed even if the file times are too coarse to differ.
	auto third = ky::files::BuildResourceFiles(Request());
	ASSERT_TRUE(third) << third.error();
	EXPECT_TRUE(third->packageRebuilt);
	// One and not three: the entries of wheel.ytd and packed.ytd are taken over without reading
	// them again.
	EXPECT_EQ(third->streamFilesHashed, 1);
	EXPECT_NE(third->set.files.at("resource.rpf").hash, files.at("resource.rpf").hash);
	EXPECT_EQ(third->set.files.at("stream/car.ytd").hash, Sha1(std::string(3001, 'd')));
}

TEST_F(ResourceFiles, AnUnreadableDatabaseIsBuiltAgain)
{
	ASSERT_TRUE(ky::files::BuildResourceFiles(Request()));
	m_folder.Write({{"cache/files/demo/files.json", "{not json"}});
	// With files.json unreadable nothing is known of the earlier build, so it counts as a first
	// one: no error, a new package and three hashes.
	auto again = ky::files::BuildResourceFiles(Request());
	ASSERT_TRUE(again) << again.error();
	EXPECT_TRUE(again->packageRebuilt);
	EXPECT_EQ(again->streamFilesHashed, 3);
}

TEST_F(ResourceFiles, AMissingClientFileFailsTheBuild)
{
	// Taken before the file is removed, so the list still names client/a.lua. Collecting
	// afterwards could leave the name out, and the build would have nothing to miss.
	ky::files::BuildRequest request = Request();
	std::filesystem::remove(Root() + "/client/a.lua");
	auto built = ky::files::BuildResourceFiles(request);
	ASSERT_FALSE(built);
	EXPECT_THAT(built.error(), ::testing::HasSubstr("a.lua"));
}
}
