// The manifest loader against resource folders written by the tests, with
// the vocabulary the build installs beside the component libraries.

#include "ChannelPrints.h"
#include "ComponentLibraries.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "ResourceMetaDataComponent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Registered during static initialization, so it is in place before the tests run. GoogleTest
// takes ownership of the environment object.
const auto* g_environment =
	::testing::AddGlobalTestEnvironment(new ComponentLibraries({"vfslocal.so", "resources.so", "manifestlua.so"}));

// Gives each test its own root folder and resource manager. A test normally calls Load with the
// manifest texts and then looks at the result, the error text and the stored entries.
class ManifestLoader : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// A random suffix keeps test processes that run at the same time out of each other's
		// folders.
		std::random_device random;
		m_root = fs::temp_directory_path() / ("manifestlua-" + std::to_string(random()));
		fs::create_directories(m_root);
		m_manager = fwRefContainer<ky::ResourceManager>(ky::CreateResourceManager());
	}

	void TearDown() override
	{
		m_manager->ResetResources();
		fs::remove_all(m_root);
	}

	// Writes the files of a resource folder named "myres".
	std::string MakeResource(const std::map<std::string, std::string>& files)
	{
		// An existing folder is reused: files named again are overwritten, others stay. Loops that
		// need a clean folder therefore remove it before each round.
		fs::path folder = m_root / "myres";
		fs::create_directories(folder);
		for (const auto& [name, text] : files)
		{
			// The temporary stream is closed at the end of this statement, so the text is on disk
			// before the loader reads it.
			std::ofstream(folder / name) << text;
		}
		return folder.string();
	}

	// What one load left behind. The reference to the metadata component keeps it readable after
	// Load has dropped its own reference to the resource, and it is filled in for failed loads
	// too.
	struct Loaded
	{
		bool succeeded = false;
		std::string error;
		fwRefContainer<ky::ResourceMetaDataComponent> metaData;

		std::map<std::string, std::vector<std::string>> Entries() const { return metaData->GetAllEntries(); }

		// Every value of the key names no file, so each comes back with the
		// place it was declared.
		std::vector<ky::ResourceMetaDataComponent::Location> Locations(const std::string& key) const
		{
			std::vector<ky::ResourceMetaDataComponent::Location> locations;
			for (const auto& missing : metaData->GlobMissingEntriesVector(key))
			{
				locations.push_back(missing.location);
			}
			return locations;
		}
	};

	Loaded Load(const std::map<std::string, std::string>& files)
	{
		std::string path = MakeResource(files);
		fwRefContainer<ky::Resource> resource = m_manager->CreateResource("myres", {});
		Loaded loaded;
		loaded.succeeded = resource->LoadFrom(path, &loaded.error);
		loaded.metaData = resource->GetComponent<ky::ResourceMetaDataComponent>();
		return loaded;
	}

	// The same path MakeResource returns, but without creating anything, so expected error texts
	// can be built before the load.
	std::string ResourcePath() const { return (m_root / "myres").string(); }

	fs::path m_root;
	fwRefContainer<ky::ResourceManager> m_manager;
};

using Entries = std::map<std::string, std::vector<std::string>>;

TEST_F(ManifestLoader, NewManifestWinsOverOldOneAndMarksTheResource)
{
	// Both names exist, and kymanifest.lua is first in the loader's list. The absence of an "old"
	// entry shows that __resource.lua was not run as well.
	Loaded loaded = Load({{"kymanifest.lua", "ky_version 'bodacious'\n"}, {"__resource.lua", "old 'yes'\n"}});
	ASSERT_TRUE(loaded.succeeded) << loaded.error;
	EXPECT_EQ(loaded.Entries(), (Entries{{"is_kezv2", {"true"}}, {"ky_version", {"bodacious"}}}));

	// The loader adds the marker itself and passes a default location, so no manifest line is
	// named for it.
	auto marker = loaded.Locations("is_kezv2");
	ASSERT_EQ(marker.size(), 1u);
	EXPECT_EQ(marker[0].file, "");
	EXPECT_EQ(marker[0].line, 0);
}

TEST_F(ManifestLoader, OldManifestAloneRunsWithoutTheMarker)
{
	Loaded loaded = Load({{"__resource.lua", "resource_manifest_version '44febabe-d386-4d18-afbe-5e627f4af937'\n"}});
	ASSERT_TRUE(loaded.succeeded) << loaded.error;
	EXPECT_EQ(loaded.Entries(), (Entries{{"resource_manifest_version", {"44febabe-d386-4d18-afbe-5e627f4af937"}}}));
}

// Each case checks two parts of the error: the start, which the loader writes with the full path,
// and a detail from further in, mostly Lua's own message.
TEST_F(ManifestLoader, FailuresReportTheirTexts)
{
	const std::string path = ResourcePath();
	struct Case
	{
		const char* what;
		std::map<std::string, std::string> files;
		std::string prefix;
		std::string detail;
	};
	// Lua's messages use the short chunk name, so a mistake on the second line shows as
	// myres/kymanifest.lua:2: although the prefix holds the whole path. For error('boom') the
	// traceback handler then appends the stack traceback on the next line.
	const std::vector<Case> cases = {
		{"no manifest", {{"other.lua", ""}}, "Could not open resource metadata file - no such file.", ""},
		{"new manifest does not compile, old one is not tried",
		 {{"kymanifest.lua", "game 'gta5'\nthis is not lua\n"}, {"__resource.lua", "game 'gta5'\n"}},
		 "Could not parse resource metadata file " + path + "/kymanifest.lua: ",
		 "myres/kymanifest.lua:2:"},
		{"new manifest raises, old one is not tried",
		 {{"kymanifest.lua", "game 'gta5'\nerror('boom')\n"}, {"__resource.lua", "game 'gta5'\n"}},
		 "Could not execute resource metadata file " + path + "/kymanifest.lua: ",
		 "myres/kymanifest.lua:2: boom\nstack traceback:"},
		{"dofile is gone", {{"kymanifest.lua", "dofile('x.lua')\n"}},
		 "Could not execute resource metadata file " + path + "/kymanifest.lua: ",
		 "attempt to call a nil value (global 'dofile')"},
		{"load is gone", {{"kymanifest.lua", "load('return 1')\n"}}, "Could not execute resource metadata file ",
		 "attempt to call a nil value (global 'load')"},
		{"error value that is not text", {{"__resource.lua", "error({})\n"}},
		 "Could not execute resource metadata file " + path + "/__resource.lua: ",
		 "(error object is a table value)"},
		{"directive given a table of tables", {{"kymanifest.lua", "\nfiles { {} }\n"}},
		 "Could not execute resource metadata file ", "myres/kymanifest.lua:2: files expects a string or a list of strings, got table"},
		{"AddMetaData given a table", {{"kymanifest.lua", "AddMetaData('a', {})\n"}},
		 "Could not execute resource metadata file ", "bad argument #2 to 'AddMetaData' (string expected, got table)"},
	};

	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// Files of the case before must not remain: a leftover kymanifest.lua would be tried ahead
		// of the __resource.lua that the case with the table error value relies on.
		fs::remove_all(m_root / "myres");
		m_manager->ResetResources();
		Loaded loaded = Load(c.files);
		EXPECT_FALSE(loaded.succeeded);
		EXPECT_THAT(loaded.error, StartsWith(c.prefix));
		EXPECT_THAT(loaded.error, HasSubstr(c.detail));
	}
}

TEST_F(ManifestLoader, EntriesBeforeAFailureStayAndTheOldManifestIsNotRead)
{
	// Directives store their entry as they run and a later error does not take it back, so game
	// survives. The marker is missing because it is added only after the manifest has finished.
	Loaded loaded = Load({{"kymanifest.lua", "game 'gta5'\nerror('boom')\n"}, {"__resource.lua", "old 'x'\n"}});
	EXPECT_FALSE(loaded.succeeded);
	EXPECT_EQ(loaded.Entries(), (Entries{{"game", {"gta5"}}}));
}

TEST_F(ManifestLoader, VersionMarkerCannotBeDeclared)
{
	// Written as an old manifest on purpose: a new one would receive the marker from the loader,
	// and the store could not be empty. The three lines cover other letter cases, the exact key
	// and a direct call that goes round the directives.
	Loaded loaded = Load({{"__resource.lua", "IS_KEZV2 'yes'\nis_kezv2 'yes'\nAddMetaData('Is_KezV2', 'x')\n"}});
	ASSERT_TRUE(loaded.succeeded) << loaded.error;
	EXPECT_TRUE(loaded.Entries().empty());
}

// Covers the forms a directive call can take, in one manifest: a single string, a list, a number,
// names the vocabulary does not know and a list decoded by the json library. The plain assignment
// print_nothing = true calls no directive and must leave no entry.
TEST_F(ManifestLoader, DirectivesRecordStringsListsNumbersAndUnknownNames)
{
	Loaded loaded = Load({{"kymanifest.lua", R"(ky_version 'cerulean'
games { 'gta5', 'rdr3' }
lua54 'yes'
server_scripts { 'a.lua', 'b.lua' }
shared_script 'shared.lua'
dependencies { 'chat', '/server:650' }
dependency 'spawn'
provide 'mysql'
version(2)
my_own_key 'value'
my_own_keys { 'one' }
print_nothing = true
files(json.decode('["x.json", "y.json"]'))
)"}});
	ASSERT_TRUE(loaded.succeeded) << loaded.error;
	// A plural name loses just its last letter: games becomes game, but dependencies becomes
	// dependencie, which is a different key from dependency. For the same reason my_own_key and
	// my_own_keys share one list, in the order they were declared.
	EXPECT_EQ(loaded.Entries(), (Entries{
		{"dependencie", {"chat", "/server:650"}},
		{"dependency", {"spawn"}},
		{"file", {"x.json", "y.json"}},
		{"game", {"gta5", "rdr3"}},
		{"is_kezv2", {"true"}},
		{"ky_version", {"cerulean"}},
		{"lua54", {"yes"}},
		{"my_own_key", {"value", "one"}},
		{"provide", {"mysql"}},
		{"server_script", {"a.lua", "b.lua"}},
		{"shared_script", {"shared.lua"}},
		{"version", {"2"}},
	}));
}

TEST_F(ManifestLoader, DataFilesRecordTheirKindBeforeEachPath)
{
	Loaded loaded = Load({{"kymanifest.lua", "data_file 'TYPES' 'a.meta'\ndata_files 'HANDLING' { 'b.meta', 'c.meta' }\n"}});
	ASSERT_TRUE(loaded.succeeded) << loaded.error;
	// The two lists run in parallel, so the kind at an index belongs to the path at that index.
	// HANDLING therefore appears twice, once for b.meta and once for c.meta.
	EXPECT_EQ(loaded.Entries(), (Entries{
		{"data_file", {"a.meta", "b.meta", "c.meta"}},
		{"data_file_type", {"TYPES", "HANDLING", "HANDLING"}},
		{"is_kezv2", {"true"}},
	}));
	// Index 1 is b.meta, which the second line of the manifest declares.
	EXPECT_EQ(loaded.Locations("data_file")[1].line, 2);

	// The second call must bring a string or a list; a boolean has to fail the whole load.
	Loaded wrong = Load({{"kymanifest.lua", "data_file 'TYPES' (true)\n"}});
	EXPECT_FALSE(wrong.succeeded);
}

TEST_F(ManifestLoader, EntriesCarryTheManifestFileAndLine)
{
	Loaded loaded = Load({{"kymanifest.lua", "\nserver_script 'one.lua'\n\nserver_scripts {\n 'two.lua',\n 'three.lua' }\n"}});
	ASSERT_TRUE(loaded.succeeded) << loaded.error;
	auto locations = loaded.Locations("server_script");
	ASSERT_EQ(locations.size(), 3u);
	// The full path is expected, not the shortened chunk name Lua knows: DeclaringFile translates
	// it back.
	const std::string file = ResourcePath() + "/kymanifest.lua";
	EXPECT_EQ(locations[0].file, file);
	EXPECT_EQ(locations[0].line, 2);
	EXPECT_EQ(locations[1].file, file);
	EXPECT_EQ(locations[1].line, 4);
	EXPECT_EQ(locations[2].line, 4);
}

TEST_F(ManifestLoader, LoadingAgainStartsFromAnEmptyStore)
{
	std::string path = MakeResource({{"kymanifest.lua", "game 'gta5'\n"}});
	fwRefContainer<ky::Resource> resource = m_manager->CreateResource("myres", {});
	std::string error;
	ASSERT_TRUE(resource->LoadFrom(path, &error)) << error;

	// Replaces the manifest in place, so the second load reads the same path with different
	// content.
	std::ofstream(fs::path(path) / "kymanifest.lua") << "game 'rdr3'\n";
	auto metaData = resource->GetComponent<ky::ResourceMetaDataComponent>();
	// Loads through the component directly, without going through the resource; nullopt means
	// success. If old entries were kept, game would hold both gta5 and rdr3.
	EXPECT_EQ(metaData->LoadMetaData(path), std::nullopt);
	EXPECT_EQ(metaData->GetAllEntries(), (Entries{{"game", {"rdr3"}}, {"is_kezv2", {"true"}}}));
}

TEST_F(ManifestLoader, ManifestGetsNoWayBackToLoadOrTheHook)
{
	// Each line must fail on its own: debug keeps only traceback, and the
	// registry the debug library hands out is a table of its own.
	const std::vector<std::string> attempts = {
		"debug.sethook()",
		"debug.getupvalue(server_script, 1)",
		"debug.getlocal(2, 1)",
		"debug.getregistry()",
		"assert(rawget(_G, 'load'))",
		"assert(rawget(_G, 'loadfile') or rawget(_G, 'dofile'))",
	};
	for (const std::string& attempt : attempts)
	{
		SCOPED_TRACE(attempt);
		fs::remove_all(m_root / "myres");
		m_manager->ResetResources();
		Loaded loaded = Load({{"kymanifest.lua", attempt + "\n"}});
		EXPECT_FALSE(loaded.succeeded);
		// The prefix proves that the attempt compiled and failed while running; a typing mistake
		// in an attempt would give the "Could not parse" text instead.
		EXPECT_THAT(loaded.error, StartsWith("Could not execute resource metadata file "));
	}

	// The counterpart: traceback is carried over into the reduced debug table and must still work.
	Loaded traced = Load({{"kymanifest.lua", "assert(type(debug.traceback('x')) == 'string')\n"}});
	EXPECT_TRUE(traced.succeeded) << traced.error;
}

// Ten million instructions take about a second here, and several times as
// long in the sanitizer build.
#ifdef __SANITIZE_ADDRESS__
constexpr std::chrono::seconds kBudgetRunLimit(60);
#else
constexpr std::chrono::seconds kBudgetRunLimit(10);
#endif

TEST_F(ManifestLoader, EndlessManifestsAreStopped)
{
	// In turn: a plain loop, a loop that catches the budget error, a loop inside a coroutine, many
	// coroutines too short for the hook to count, and large copies. In the last, each round makes
	// at least two strings of 16 MiB. At 4 bytes an instruction that is at least 8,388,608
	// instructions, so the second round passes the limit of 10,000,000 and the next run of the
	// hook raises the error.
	const std::vector<std::string> manifests = {
		"while true do end",
		"while true do pcall(function() while true do end end) end",
		"local co = coroutine.wrap(function() while true do end end)\nco()",
		"while true do coroutine.wrap(function() end)() end",
		// A few instructions, each copying 32 MiB, and never more than 48 MiB
		// held at once.
		"local t = {} for i = 1, 1000 do t[1] = string.rep('x', 1 << 24) .. i end",
	};
	for (const std::string& manifest : manifests)
	{
		SCOPED_TRACE(manifest);
		fs::remove_all(m_root / "myres");
		m_manager->ResetResources();
		auto started = std::chrono::steady_clock::now();
		Loaded loaded = Load({{"kymanifest.lua", manifest + "\n"}});
		EXPECT_LT(std::chrono::steady_clock::now() - started, kBudgetRunLimit);
		EXPECT_FALSE(loaded.succeeded);
		// Checking the text as well as the time shows that the instruction budget ended the run,
		// not the memory limit or some other error.
		EXPECT_THAT(loaded.error, HasSubstr("the manifest ran for more than 10000000 instructions and was stopped"));
	}
}

TEST_F(ManifestLoader, ManifestHeapIsBounded)
{
	// Each string is half the limit, so the second one already fails to fit,
	// long before the bytes copied use up the instruction budget (which the
	// hook checks only now and then).
	Loaded loaded = Load({{"kymanifest.lua", "local t = {} for i = 1, 64 do t[i] = string.rep('x', 1 << 25) .. i end\n"}});
	// Past the limit of 64 MiB the sandbox's allocator returns null. Lua turns that into its own
	// memory error, which reaches RunManifest as a failed call like any other.
	EXPECT_FALSE(loaded.succeeded);
	EXPECT_THAT(loaded.error, HasSubstr("not enough memory"));
}

TEST_F(ManifestLoader, MissingVocabularyFailsBeforeTheManifest)
{
	fs::path empty = m_root / "empty-ostra";
	fs::create_directories(empty);
	// Points the ostra: mount at an empty folder, so the boot script cannot be opened.
	MountTestSystemFolder(empty.string() + "/");
	Loaded loaded = Load({{"kymanifest.lua", "game 'gta5'\n"}});
	// Mounted back before the checks, since the tests that follow need the real vocabulary.
	MountTestSystemFolder(TestBinDirectory() + "/ostra/");

	EXPECT_FALSE(loaded.succeeded);
	// The same text as for a missing manifest, because LoadFile reports both. The empty store
	// below shows that the valid manifest was never run.
	EXPECT_EQ(loaded.error, "Could not open resource metadata file - no such file.");
	EXPECT_TRUE(loaded.Entries().empty());
}

TEST_F(ManifestLoader, VocabularyErrorsNameTheVocabulary)
{
	fs::path folder = m_root / "broken-ostra";
	fs::create_directories(folder / "scripting");
	struct Case
	{
		const char* text;
		const char* prefix;
	};
	// One script compiles and then raises, the other does not compile, so the failure comes once
	// from RunSystemFile and once from LoadFile.
	for (const Case& c : {Case{"error('vocabulary broke')\n",
	                           "Could not execute resource metadata file ostra:/scripting/resource_init.lua: "},
	                      Case{"return function(\n", "Could not parse resource metadata file ostra:/scripting/resource_init.lua: "}})
	{
		SCOPED_TRACE(c.text);
		std::ofstream(folder / "scripting" / "resource_init.lua") << c.text;
		MountTestSystemFolder(folder.string() + "/");
		fs::remove_all(m_root / "myres");
		m_manager->ResetResources();
		Loaded loaded = Load({{"kymanifest.lua", "game 'gta5'\n"}});
		MountTestSystemFolder(TestBinDirectory() + "/ostra/");

		EXPECT_FALSE(loaded.succeeded);
		EXPECT_THAT(loaded.error, StartsWith(c.prefix));
		// The colon and space in front matter: the prefix contains ostra:/scripting, which does
		// not match, so the hit must be the position Lua itself reported.
		EXPECT_THAT(loaded.error, HasSubstr(": scripting/resource_init.lua:"));
	}
}
}

namespace
{
TEST_F(ManifestLoader, ByteOrderMarkIsSkippedAndLikelyTyposAreNamed)
{
	// The result is dropped: this clears what earlier loads printed, so that the comparison at the
	// end sees only this manifest's warnings.
	testing_support::ChannelPrints::Take("resources");
	Loaded loaded = Load({{"kymanifest.lua", "\xEF\xBB\xBFky_version 'cerulean'\nserver_scrpt 'a.lua'\n"
	                                         "authors 'me'\nmy_custom_key 'x'\nfx_versionz 'y'\n"}});
	ASSERT_TRUE(loaded.succeeded) << loaded.error;
	// The entry stays, as any plain directive's.
	EXPECT_EQ(loaded.Entries().at("server_scrpt"), (std::vector<std::string>{"a.lua"}));
	// The key comes out without the mark's three bytes, although they stand directly before it in
	// the file.
	EXPECT_EQ(loaded.Entries().at("ky_version"), (std::vector<std::string>{"cerulean"}));
	std::string path = ResourcePath() + "/kymanifest.lua";
	// The whole output is compared, so exactly one warning is allowed. Only server_scrpt is
	// reported; authors, my_custom_key and fx_versionz must pass in silence. The line is 2, as the
	// byte-order mark adds no line.
	EXPECT_EQ(testing_support::ChannelPrints::Take("resources"),
	          "^3Warning: " + path +
	              ":2: unknown directive server_scrpt: did you mean server_script? The server reads no "
	              "server_scrpt entries.^7\n");
}
}
