// Which files the runtime takes and how they load: compile and run errors,
// the resources' load-script hooks, files of other resources, the
// debugger's report of active lines, and natives loaded from the archive.

#include "LuaTestSupport.h"

#include "LuaRuntimeClass.h"
#include "NameHash.h"
#include "RelativeDevice.h"
#include "ResourceScriptingComponent.h"
#include "ScriptDebugListener.h"
#include "ScriptEngine.h"
#include "VFSManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace ky::test
{
namespace
{
// Loads one file straight through the runtime, apart from the manifest, so that a test can check
// the result code of that single load.
result_t LoadFile(const OMPtr<IScriptRuntime>& runtime, const std::string& name)
{
	// The interface takes a writable char pointer, so the name is copied into a local string whose
	// buffer can be handed over.
	std::string file = name;
	return As<IScriptFileHandlingRuntime>(runtime)->LoadFile(file.data());
}

TEST(LuaLoading, TakesFilesNamingLuaAnywhereInResourcesThatAskForLua54)
{
	// Each case gives the file name, whether the metadata holds a lua54 entry, and the expected
	// answer. client.lua.txt is taken although .lua is not its last extension; main.lua without
	// the entry and main.js with it are both refused.
	ExpectHandledFiles({{"client.lua.txt", true, 1}, {"main.lua", true, 1}, {"main.lua", false, 0}, {"main.js", true, 0}});
}

TEST(LuaLoading, ASyntaxErrorIsReportedAndFailsTheLoad)
{
	LuaTestWorld world;
	// The manifest names main.lua alone, so the resource starts normally and bad.lua is first
	// compiled when the test loads it by hand.
	auto resource = world.AddResource("parse", {{"lua54", "yes"}, {"server_script", "main.lua"}},
	                                  {{"main.lua", "print('fine')\n"}, {"bad.lua", "local = 1\n"}});
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(LoadFile(world.LuaRuntimeOf(resource.GetRef()), "bad.lua"), KY_E_INVALIDARG);
	// The text ends at the line number, 1, which leaves the wording of Lua's own syntax message
	// out of the comparison.
	EXPECT_THAT(PrintedOn("script:parse"),
	            HasSubstr("Error parsing script @parse/bad.lua in resource parse: @parse/bad.lua:1:"));
}

TEST(LuaLoading, ARunTimeErrorOfTheMainChunkIsAFailedThreadNotAFailedLoad)
{
	LuaTestWorld world;
	auto resource = world.AddResource("run", {{"lua54", "yes"}, {"server_script", "main.lua"}},
	                                  {{"main.lua", ""}, {"fails.lua", "error('at load')\n"}});
	ASSERT_TRUE(resource->Start());
	// fails.lua compiles, so the load returns KY_S_OK although running the chunk raises an error;
	// that error is seen in the printed text alone. A file that does not exist does fail the load,
	// as the last check shows.
	EXPECT_EQ(LoadFile(world.LuaRuntimeOf(resource.GetRef()), "fails.lua"), KY_S_OK);
	EXPECT_THAT(PrintedOn("script:run"), HasSubstr("^1SCRIPT ERROR: @run/fails.lua:1: at load^7\n"));
	EXPECT_EQ(LoadFile(world.LuaRuntimeOf(resource.GetRef()), "missing.lua"), KY_E_FILE_NOT_FOUND);
}

TEST(LuaLoading, LoadHooksChangeTheSourceAndAFalseHookEndsItsList)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("hooked", "print('original')\n");
	// Every file the runtime loads passes the resource's hooks, the boot
	// scripts too; the resource's own file passes them twice.
	resource->OnScriptSourceLoading.Connect([](std::vector<char>* bytes) {
		std::string text(bytes->begin(), bytes->end());
		if (size_t at = text.find("'original'"); at != std::string::npos)
		{
			// The match is 10 characters long: the eight letters of the word and its two quotes.
			// Returning false afterwards keeps the hooks that follow from seeing this pass.
			text.replace(at, 10, "'rewritten'");
			bytes->assign(text.begin(), text.end());
			return false;
		}
		return true;
	}, 0);
	int laterHookSawTheFile = 0;
	// This hook has order 1 and so runs after the one above. On the file's first pass the earlier
	// hook rewrites the text and returns false, so this one is skipped. On the second pass
	// 'original' is gone, the earlier hook returns true, and this one finds 'rewritten': the count
	// ends at 1.
	resource->OnScriptSourceLoading.Connect([&](std::vector<char>* bytes) {
		if (std::string(bytes->begin(), bytes->end()).find("'rewritten'") != std::string::npos)
		{
			++laterHookSawTheFile;
		}
		return true;
	}, 1);
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(laterHookSawTheFile, 1);
	EXPECT_EQ(PrintedOn("script:hooked"), "rewritten\n");
}

TEST(LuaLoading, AFileOfAnotherResourcePassesThatResourcesHooksFirst)
{
	LuaTestWorld world;
	// The library is added but not started; its file is still readable by another resource through
	// the @library/ prefix.
	auto library = world.AddResource("library", {}, {{"shared.lua", "print('from', 'library')\n"}});
	std::vector<std::string> order;
	auto record = [&](const char* who) {
		// The hook notes its owner only for sources that contain 'library' in quotes, so boot
		// scripts passing through the same hooks do not add entries. It returns true to let later
		// hooks run.
		return [&order, who](std::vector<char>* bytes) {
			if (std::string(bytes->begin(), bytes->end()).find("'library'") != std::string::npos)
			{
				order.push_back(who);
			}
			return true;
		};
	};
	library->OnScriptSourceLoading.Connect(record("library"));
	auto user = world.AddResource("user", {{"lua54", "yes"}, {"server_script", "@library/shared.lua"}}, {});
	user->OnScriptSourceLoading.Connect(record("user"));
	ASSERT_TRUE(user->Start());
	EXPECT_EQ(PrintedOn("script:user"), "from\tlibrary\n");
	// ElementsAre checks order and length: one pass through the library's hooks, then one through
	// the user's.
	EXPECT_THAT(order, ElementsAre("library", "user"));
}

// Keeps each report as a script id and its own copy of the JSON text, so the test can read them
// after the load has returned.
class LineListener : public OMClass<LineListener, IScriptDebugEventListener>
{
public:
	void OnScriptLoaded(int32_t scriptId, const char* activeLinesJson) override
	{
		reports.emplace_back(scriptId, activeLinesJson);
	}

	std::vector<std::pair<int32_t, std::string>> reports;
};

TEST(LuaLoading, ANamedScriptReportsItsActiveLinesToTheDebugger)
{
	LuaTestWorld world;
	// main.lua is empty and lines.lua stays out of the manifest, so the file under test is loaded
	// only after the listener is in place.
	auto resource = world.AddResource("debugged", {{"lua54", "yes"}, {"server_script", "main.lua"}},
	                                  {{"main.lua", ""}, {"lines.lua", "local a = 1\n\nlocal function f()\n\treturn a\nend\n"}});
	ASSERT_TRUE(resource->Start());
	auto runtime = world.LuaRuntimeOf(resource.GetRef());
	auto listener = MakeNew<LineListener, IScriptDebugEventListener>();
	auto debug = As<IScriptDebugRuntime>(runtime);
	char name[] = "@debugged/lines.lua";
	// The identifier has to be set before the load, since the report made during loading carries
	// it. The name is the chunk name, with @ and the resource, not the bare file name.
	debug->SetScriptIdentifier(name, 7);
	debug->SetDebugEventListener(listener.GetRef());
	ASSERT_EQ(LoadFile(runtime, "lines.lua"), KY_S_OK);
	// The pointer is held as the interface, so it is cast back to the concrete class to reach the
	// recorded reports.
	auto* lines = static_cast<LineListener*>(listener.GetRef());
	ASSERT_EQ(lines->reports.size(), 1u);
	EXPECT_EQ(lines->reports[0].first, 7);
	auto active = nlohmann::json::parse(lines->reports[0].second).get<std::vector<int>>();
	// Lines 1 and 5 of the chunk, 4 and 5 of the function.
	EXPECT_THAT(active, UnorderedElementsAre(0, 4, 3, 4));
	// Detaches the listener while the test's locals still exist; the world was declared first, so
	// it is destroyed last and stops the resource then.
	debug->SetDebugEventListener(nullptr);
}

// ostra:/ on a copy of the installed folder whose natives archive is replaced
// by one of the given stubs, or removed when no stubs are given.
class NativesArchiveFolder
{
public:
	// Create this before starting any resource that should read the replaced archive. Changing a
	// copy leaves the installed folder as it was for other test processes.
	explicit NativesArchiveFolder(const std::vector<std::pair<std::string, std::string>>& stubs)
	{
		// The variable is known to be set here: LoaderEnvironment asserts it, and gtest runs no
		// tests after a fatal failure in the global set-up.
		std::filesystem::path installed = std::string(std::getenv("QUOVAN_BIN_DIR")) + "/ostra";
		std::filesystem::copy(installed, m_folder.Path(), std::filesystem::copy_options::recursive);
		std::string archive = m_folder.Path() + "/scripting/lua/natives_server.zip";
		std::filesystem::remove(archive);
		if (!stubs.empty())
		{
			WriteArchive(archive, stubs);
		}
		// The test environment has already mounted the installed folder under this prefix, so that
		// mount is taken away before the copy takes its place.
		vfs::Unmount("ostra:/");
		vfs::Mount(fwRefContainer<vfs::Device>(new vfs::RelativeDevice(m_folder.Path() + "/")), "ostra:/");
	}

private:
	// Entries are written one after another, each closed before the next is opened, and the
	// archive is complete only once zipClose has run.
	static void WriteArchive(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& stubs)
	{
		zipFile zip = zipOpen(archive.c_str(), APPEND_STATUS_CREATE);
		for (const auto& [name, text] : stubs)
		{
			zip_fileinfo info{};
			zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
			zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size()));
			zipCloseFileInZip(zip);
		}
		zipClose(zip, nullptr);
	}

	ScratchFolder m_folder{"luahost54-test"};
};

// The stub name: the name hash of the name, case kept.
std::string StubName(const std::string& name)
{
	// The hash is padded to eight lowercase hex digits. Because case is kept, GetGameTimer and
	// getGameTimer lead to different stubs.
	return fmt::sprintf("0x%08x.lua", ky::HashName(name, ky::NameCase::AsWritten));
}

// The stubs and those of the natives the boot scripts use.
std::vector<std::pair<std::string, std::string>> WithBootStubs(std::vector<std::pair<std::string, std::string>> stubs)
{
	for (const char* name :
	     {"TriggerEventInternal", "RegisterResourceAsEventHandler", "DuplicateFunctionReference", "DeleteFunctionReference"})
	{
		// A stub is a chunk that returns the native as a function; these return functions that do
		// nothing, so the boot scripts can call them without a registered handler.
		stubs.emplace_back(StubName(name), "return function() end");
	}
	return stubs;
}

// True when the marker device is mounted and answers this exact name with handle 1; a device that
// is not there gives false instead of a null access.
bool MarkerMounted()
{
	auto device = vfs::GetDevice("nativesLua:/marker/");
	return device && device->Open("n:m:a:r:k:e:r", true) == 1;
}

TEST(LuaNativesArchive, NativesComeFromTheArchiveOnFirstUse)
{
	NativesArchiveFolder folder(WithBootStubs({{StubName("GetTestAnswer"), "return function() return _in(0, _ri) end"}}));
	LuaTestWorld world;
	EXPECT_TRUE(MarkerMounted());
	auto device = vfs::GetDevice("nativesLua:/marker/");
	// Both arguments matter: the right name with false, or another name with true, yields no
	// handle.
	EXPECT_EQ(device->Open("n:m:a:r:k:e:r", false), vfs::Device::InvalidHandle);
	EXPECT_EQ(device->Open("other", true), vfs::Device::InvalidHandle);

	// The stub invokes native 0, so the handler is registered under the number 0 and the 42 it
	// sets is what the script prints.
	ScriptEngine::RegisterNativeHandler(uint64_t{0}, [](ScriptContext& context) { context.SetResult<int32_t>(42); });
	// getTestAnswer is nil because its case differs from the stub's, and GetGameTimer is nil
	// because this archive has no stub for it.
	auto resource = world.AddLuaResource("lazy", R"(
		print(GetTestAnswer(), getTestAnswer, GetGameTimer)
		print(Ostra.LoadNative("Missing"), Ostra.LoadNative("Missing"))
	)", {{"ky_version", "cerulean"}});
	std::vector<std::string> opened;
	// Connected before Start so that every path opened for the script is recorded. Returning true
	// lets the opening go on.
	resource->GetComponent<ResourceScriptingComponent>()->OnOpenScript.Connect(
		[&](std::string& path, const std::string&) {
			opened.push_back(path);
			return true;
		});
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(PrintedOn("script:lazy"), "42\tnil\tnil\nnil\tnil\n");
	std::string missing = "nativesLua:/natives_server/" + StubName("Missing");
	// The script asks for Missing twice but the path may be opened once only, so a failed lookup
	// must not go back to the archive.
	EXPECT_EQ(std::count(opened.begin(), opened.end(), missing), 1);
}

TEST(LuaNativesArchive, WithoutTheArchiveTheNativesFileIsLoaded)
{
	NativesArchiveFolder folder({});
	LuaTestWorld world;
	EXPECT_FALSE(MarkerMounted());
	// GetGameTimer is a function although no archive exists, while LoadNative has no stub text to
	// return and gives nil.
	auto resource = world.AddLuaResource("eager", "print(type(GetGameTimer), Ostra.LoadNative('GetGameTimer'))");
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(PrintedOn("script:eager"), "function\tnil\n");
}

// A manifest with entries under both keys gets the typed wrappers; any other
// takes the stubs, where typed-only names are missing.
TEST(LuaNativesArchive, BothTypedNativeKeysSwitchTheLoaderToTheWrappers)
{
	NativesArchiveFolder folder(WithBootStubs({{StubName("GetGameTimer"), "return function() return _in(0xa4ea0691, _rl) end"}}));
	LuaTestWorld world;
	// The result, 2^32 + 5 = 4294967301, does not fit in 32 bits; a value cut short on the way to
	// the script would print as 5.
	ScriptEngine::RegisterNativeHandler("GET_GAME_TIMER",
	                                    [](ScriptContext& context) { context.SetResult<int64_t>((int64_t{1} << 32) + 5); });
	// Argument 0 is the input and arguments 1 and 2 point to outputs, so a call with 7 returns 8
	// and -1 to the script.
	ScriptEngine::RegisterNativeHandler("GET_VEHICLE_COLOURS", [](ScriptContext& context) {
		*context.GetArgument<int32_t*>(1) = context.GetArgument<int32_t>(0) + 1;
		*context.GetArgument<int32_t*>(2) = -1;
	});
	// The field what tells the loaders apart: C for a typed wrapper, Lua for a stub.
	// GetVehicleColours has no stub here, so the script tests it before calling.
	const std::string script = R"(
		print(debug.getinfo(GetGameTimer, "S").what, GetGameTimer(), type(GetVehicleColours))
		if GetVehicleColours then print(GetVehicleColours(7)) end
	)";
	struct Case
	{
		const char* name;
		Manifest manifest;
		const char* printed;
	};
	const Case cases[] = {
		{"typed", {{"is_kezv2", "true"}, {"use_experimental_kyv2_oal", "yes"}}, "C\t4294967301\tfunction\n8\t-1\n"},
		{"plain", {{"is_kezv2", "true"}}, "Lua\t4294967301\tnil\n"},
		{"keyonly", {{"use_experimental_kyv2_oal", "yes"}}, "Lua\t4294967301\tnil\n"},
	};
	for (const auto& [name, manifest, printed] : cases)
	{
		// Each case is a resource of its own name in one world; the name also selects the print
		// channel, which keeps the outputs apart.
		auto resource = world.AddLuaResource(name, script, manifest);
		ASSERT_TRUE(resource->Start()) << name;
		EXPECT_EQ(PrintedOn(std::string("script:") + name), printed) << name;
	}
}

// The archive the build installs: a stub per native of the natives file,
// under the name a script uses, pointer values included.
TEST(LuaNativesArchive, TheInstalledArchiveGivesEveryNativeOfTheNativesFileAsAStub)
{
	// No NativesArchiveFolder is made, so ostra:/ stays on the installed folder and its real
	// archive is read.
	LuaTestWorld world;
	EXPECT_TRUE(MarkerMounted());
	ScriptEngine::RegisterNativeHandler("GET_GAME_TIMER",
	                                    [](ScriptContext& context) { context.SetResult<int64_t>((int64_t{1} << 32) + 5); });
	ScriptEngine::RegisterNativeHandler("GET_VEHICLE_COLOURS", [](ScriptContext& context) {
		*context.GetArgument<int32_t*>(1) = context.GetArgument<int32_t>(0) + 1;
		*context.GetArgument<int32_t*>(2) = -1;
	});
	// The handler sets an integer, 1 or 0, yet the script must see true or false, so the stub has
	// to convert it.
	ScriptEngine::RegisterNativeHandler("STATE_BAG_HAS_KEY", [](ScriptContext& context) {
		context.SetResult<int32_t>(std::string_view(context.GetArgument<const char*>(1)) == "yes" ? 1 : 0);
	});
	// The source name shows that the function came from a stub. The last line checks that
	// LoadNative returns text for a known name, nil for the same name in other case, and that an
	// unknown global is simply nil.
	auto resource = world.AddLuaResource("shipped", R"(
		print(debug.getinfo(GetGameTimer, "S").source, GetGameTimer())
		print(GetVehicleColours(7))
		print(StateBagHasKey("global", "yes"), StateBagHasKey("global", "no"))
		print(type(Ostra.LoadNative("GetGameTimer")), Ostra.LoadNative("getGameTimer"), NoSuchNative)
	)", {{"ky_version", "cerulean"}});
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(PrintedOn("script:shipped"),
	          "@ostra:natives/GetGameTimer\t4294967301\n8\t-1\ntrue\tfalse\nstring\tnil\tnil\n");
}

// A failure thrown while a native is looked up becomes the script's error:
// a standard exception by its text, anything else by a fixed one.
TEST(LuaNativesArchive, AnExceptionWhileLoadingANativeIsAScriptError)
{
	NativesArchiveFolder folder(WithBootStubs({}));
	LuaTestWorld world;
	struct Case
	{
		const char* resource;
		std::function<void()> raise;
		const char* printed;
	};
	const Case cases[] = {
		{"standard", [] { throw std::runtime_error("the disk is gone"); }, "false\tthe disk is gone\n"},
		{"other", [] { throw 7; }, "false\tUnknown exception handled!\n"},
	};
	for (const auto& [name, raise, printed] : cases)
	{
		auto resource = world.AddLuaResource(name, "print(pcall(Ostra.LoadNative, 'Throwing'))",
		                                     {{"ky_version", "cerulean"}});
		// The exception leaves from inside the open-script hook, and pcall must turn it into false
		// and a message. Only the path of the stub for Throwing raises; other files open as usual.
		// The callable is copied into the hook.
		resource->GetComponent<ResourceScriptingComponent>()->OnOpenScript.Connect(
		    [raise = raise](std::string& path, const std::string&) {
			    if (path.ends_with(StubName("Throwing")))
			    {
				    raise();
			    }
			    return true;
		    });
		ASSERT_TRUE(resource->Start()) << name;
		EXPECT_EQ(PrintedOn(std::string("script:") + name), printed) << name;
	}
}
}
}
