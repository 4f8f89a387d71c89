// The script host's core natives as Lua scripts call them: files inside a
// resource folder, manifest entries, resource and access queries, console
// commands handled by scripts, and warnings routed to the script's author.

#include "LuaTestSupport.h"

#include "ResourceMetaDataComponent.h"
#include "ScriptEngine.h"
#include "ScriptWarnings.h"
#include "console/ConsoleCommandManager.h"
#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using testing::HasSubstr;

namespace ky::test
{
namespace
{
std::string ReadFile(const std::string& path)
{
	// Binary mode keeps NULs and line ends as stored. A file that cannot be opened reads as an
	// empty string.
	std::ifstream file(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(file), {});
}

// A runtime that shows no warnings of its own.
class PlainRuntime : public OMClass<PlainRuntime, IScriptRuntime>
{
public:
	result_t Create(IScriptHost*) override { return KY_S_OK; }
	result_t Destroy() override { return KY_S_OK; }
	void* GetParentObject() override { return m_parent; }
	void SetParentObject(void* parent) override { m_parent = parent; }
	int32_t GetInstanceId() override { return 1; }

private:
	// A plain pointer that is not owned: whoever sets it must keep the object alive while the
	// runtime is in use.
	void* m_parent = nullptr;
};

// The world with the console context the server attaches to its manager.
class CoreNatives : public testing::Test
{
protected:
	void SetUp() override
	{
		// The context has to be on the manager before a test starts its first resource, since
		// scripts register their commands while they start. Clearing comes last, so nothing
		// printed during set-up reaches a test's exact comparisons.
		console::CreateContext(nullptr, &m_console);
		m_world.Manager()->SetComponent(m_console);
		ClearPrinted();
	}

	ConsoleCommandManager* Commands() const { return m_console->GetCommandManager(); }

	// The script's top level has already run when this returns, so its output can be checked at
	// once. A failed start is recorded with the name but does not end the test, and the resource
	// is returned either way.
	fwRefContainer<Resource> Started(const std::string& name, const std::string& source, Manifest extra = {})
	{
		auto resource = m_world.AddLuaResource(name, source, std::move(extra));
		EXPECT_TRUE(resource->Start()) << name;
		return resource;
	}

	LuaTestWorld m_world;
	// Declared after the world, so this reference is released before the world is destroyed.
	fwRefContainer<console::Context> m_console;
};

TEST_F(CoreNatives, SavedBytesWithNulsComeBackWhole)
{
	// The last argument picks how much is saved. The length 6 writes all of data, NULs included;
	// -1 stops at the first NUL, leaving "up to"; 0 still writes "new" whole, so it does not mean
	// an empty file. A missing file and an unknown resource both load as nil.
	auto resource = m_world.AddLuaResource("files", R"(
		local data = "a\0b\0\0c"
		print(SaveResourceFile("files", "sub/out.bin", data, #data))
		local back = LoadResourceFile("files", "sub/out.bin")
		print(#back, back == data)
		print(SaveResourceFile("files", "text.txt", "up to\0here", -1), LoadResourceFile("files", "text.txt"))
		print(SaveResourceFile("files", "text.txt", "new", 0), LoadResourceFile("files", "text.txt"))
		print(SaveResourceFile("files", "empty.txt", "", 0), #LoadResourceFile("files", "empty.txt"))
		print(LoadResourceFile("files", "missing.txt"), LoadResourceFile("nobody", "main.lua"))
	)");
	// Made by the test before the script runs, so the save into "sub" does not depend on the
	// native creating folders.
	std::filesystem::create_directories(resource->GetPath() + "/sub");
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(PrintedOn("script:files"), "true\n6\ttrue\ntrue\tup to\ntrue\tnew\ntrue\t0\nnil\tnil\n");
	// Reads the disk directly, so a save and a load that were wrong in the same way could not
	// cancel out. The explicit 6 is needed because a string built from the bare literal would end
	// at the first NUL.
	EXPECT_EQ(ReadFile(resource->GetPath() + "/sub/out.bin"), std::string("a\0b\0\0c", 6));
}

TEST_F(CoreNatives, FileNamesCannotLeaveTheResourceFolder)
{
	auto resource = Started("confined", "");
	std::string outside = std::filesystem::path(resource->GetPath()).parent_path().string();
	// The temporary stream closes at the end of the statement, so the file is complete on disk
	// before a probe tries to reach it.
	std::ofstream(outside + "/server.cfg") << "set rcon_password secret\n";

	struct Case
	{
		std::string name;
		bool allowed;
	};
	// What counts is where a path ends up, not whether it contains "..": "sub/../../server.cfg"
	// goes one folder in and two out and is refused, while "a/../inside.txt" comes back inside and
	// is allowed, although no folder "a" was made.
	const Case cases[] = {
		{"../server.cfg", false},
		{"sub/../../server.cfg", false},
		{outside + "/server.cfg", false},
		{"..\\server.cfg", false},
		{"", false},
		{"./inside.txt", true},
		{"a/../inside.txt", true},
	};
	std::ofstream(resource->GetPath() + "/inside.txt") << "kept";
	int index = 0;
	for (const Case& test : cases)
	{
		ClearPrinted();
		std::string probeName = "probe" + std::to_string(index++);
		// Each case gets its own resource and so its own channel. The long brackets keep the
		// backslash name as written; in a quoted Lua string "\s" would be an invalid escape.
		auto probe = m_world.AddLuaResource(probeName, "print(LoadResourceFile('confined', [==[" + test.name +
		                                                 "]==]) ~= nil, SaveResourceFile('confined', [==[" +
		                                                 test.name + "]==], 'kept', 0))");
		ASSERT_TRUE(probe->Start());
		EXPECT_EQ(PrintedOn("script:" + probeName), test.allowed ? "true\ttrue\n" : "false\tfalse\n") << test.name;
	}
	// A result of false alone would not prove that the file was left untouched, so its content is
	// compared as well.
	EXPECT_EQ(ReadFile(outside + "/server.cfg"), "set rcon_password secret\n");
}

TEST_F(CoreNatives, ALengthBelowMinusOneIsRefusedBeforeTheFileExists)
{
	auto resource = Started("lengths", R"(print(SaveResourceFile("lengths", "x.bin", "abc", -2)))");
	EXPECT_EQ(PrintedOn("script:lengths"), "false\n");
	EXPECT_FALSE(std::filesystem::exists(resource->GetPath() + "/x.bin"));
}

TEST_F(CoreNatives, MetadataValuesAreReadByPosition)
{
	// Positions count from 0: with three authors, 2 gives "cy", while 3 and -1 give nil. An absent
	// key and an unknown resource look the same to a script, a count of 0 and a nil value.
	Started("meta", R"(
		print(GetNumResourceMetadata("meta", "author"), GetResourceMetadata("meta", "author", 2))
		print(GetResourceMetadata("meta", "author", 3), GetResourceMetadata("meta", "author", -1))
		print(GetNumResourceMetadata("meta", "never"), GetResourceMetadata("meta", "never", 0))
		print(GetNumResourceMetadata("nobody", "author"), GetResourceMetadata("nobody", "author", 0))
		print(GetResourcePath("nobody"), GetGameName(), GetGameBuildNumber())
	)",
	        {{"author", "ann"}, {"author", "bob"}, {"author", "cy"}});
	EXPECT_EQ(PrintedOn("script:meta"), "3\tcy\nnil\tnil\n0\tnil\n0\tnil\nnil\tkyserver\t0\n");
}

TEST_F(CoreNatives, CurrentAndInvokingResourcesFollowTheRuntimeStack)
{
	// This resource must start first, because the other one triggers the event while it is still
	// starting and the handler has to exist by then.
	Started("b", R"(
		AddEventHandler("who", function() print(GetCurrentResourceName(), GetInvokingResource()) end)
	)");
	Started("a", R"(
		print(GetCurrentResourceName(), GetInvokingResource(), GetInstanceId() > 0, IsBrindleVersion())
		TriggerEvent("who")
	)");
	EXPECT_EQ(PrintedOn("script:a"), "a\tnil\ttrue\ttrue\n");
	EXPECT_EQ(PrintedOn("script:b"), "b\ta\n");
}

TEST_F(CoreNatives, TheResourceListIsASnapshot)
{
	// Added but not started, and still counted: the list holds resources in every state, so the
	// script sees two.
	m_world.AddLuaResource("idle", "");
	Started("lister", R"(
		local count = GetNumResources()
		local names = {}
		for i = 0, count - 1 do names[#names + 1] = GetResourceByFindIndex(i) end
		table.sort(names)
		print(count, table.concat(names, ","), GetResourceByFindIndex(count), GetResourceByFindIndex(-1))
		AddEventHandler("again", function()
			print(GetResourceByFindIndex(2), GetNumResources())
			print(GetResourceState("lister"), GetResourceState("idle"), GetResourceState("nobody"))
		end)
	)");
	// Makes three resources, but the handler asks for index 2 before it asks for a new count, so
	// it still reads the list of two and gets nil.
	m_world.AddLuaResource("late", "");
	m_world.TriggerEvent("again", "\x90");
	EXPECT_EQ(PrintedOn("script:lister"), "2\tidle,lister\tnil\tnil\nnil\t3\nstarted\tstopped\tmissing\n");
}

TEST_F(CoreNatives, APrincipalCheckIgnoresThePrincipalsOfTheThread)
{
	seGetCurrentContext()->AddAccessControlEntry(se::Principal{"group.staff"}, se::Object{"door.open"},
	                                             se::AccessType::Allow);
	// IsAceAllowed is asked before and after the principal checks, so a check that left its
	// principal on the thread would change the last value.
	Started("guard", R"(
		AddEventHandler("check", function()
			print(IsAceAllowed("door.open"), IsPrincipalAceAllowed("group.guest", "door.open"),
			      IsPrincipalAceAllowed("group.staff", "door.open"), IsAceAllowed("door.open"))
		end)
	)");
	m_world.TriggerEvent("check", "\x90");
	{
		// Within this block the thread itself holds group.staff, so IsAceAllowed turns true, yet
		// the guest check must stay false. The principal is dropped at the closing brace.
		se::ScopedPrincipal staff(se::Principal{"group.staff"});
		m_world.TriggerEvent("check", "\x90");
	}
	EXPECT_EQ(PrintedOn("script:guard"), "false\tfalse\ttrue\tfalse\ntrue\tfalse\ttrue\ttrue\n");
}

TEST_F(CoreNatives, AScriptCommandReceivesSourceArgumentsAndRawLine)
{
	// The second registration from the same resource replaces the first handler, so only "second"
	// is printed and the command is listed once. The raw line keeps the command name and the
	// double space.
	auto resource = Started("cmds", R"(
		RegisterCommand("hello", function(source, args, raw)
			print(source, table.concat(args, ","), raw)
		end, false)
		RegisterCommand("hello", function(source, args, raw) print("second", raw) end, false)
	)");
	ASSERT_TRUE(Commands()->HasCommand("hello"));
	Commands()->Invoke("hello there  you", "");
	EXPECT_EQ(PrintedOn("script:cmds"), "second\thello there  you\n");

	int count = 0;
	Commands()->ForAllCommands([&count](const console::CommandMetadata& command) {
		count += command.name == "hello";
		// Holds for other commands whatever their arity; only "hello" must have -1, stored as the
		// largest unsigned value.
		EXPECT_EQ(command.name != "hello" || command.arity == static_cast<uint64_t>(-1), true);
	});
	EXPECT_EQ(count, 1);

	resource->Stop();
	EXPECT_FALSE(Commands()->HasCommand("hello"));
	// Asked of the security context directly, because with the command gone an invocation could no
	// longer show whether the entry remained.
	EXPECT_FALSE(seGetCurrentContext()->CheckPrivilege(se::Principal{"builtin.everyone"}, se::Object{"command.hello"}))
		<< "the allow-everyone entry leaves with the command";
}

TEST_F(CoreNatives, ExecuteCommandRunsWithTheResourcesRights)
{
	seGetCurrentContext()->AddAccessControlEntry(se::Principal{"resource.admin"}, se::Object{"command.secret"},
	                                             se::AccessType::Allow);
	// The final true makes the command restricted. Registering it gives the owner no right to run
	// it: its own call is denied, while the admin resource's call passes and runs the handler in
	// the owner, with source 0.
	Started("owner", R"(
		RegisterCommand("secret", function(source, args, raw) print("ran", source, raw) end, true)
		AddEventHandler("run", function() ExecuteCommand("secret now") end)
	)");
	Started("admin", R"(AddEventHandler("run", function() ExecuteCommand("secret by admin") end))");
	m_world.TriggerEvent("run", "\x90");
	EXPECT_THAT(PrintedOn("cmd"), HasSubstr("Access denied for command secret."));
	EXPECT_EQ(PrintedOn("script:owner"), "ran\t0\tsecret by admin\n");
}

TEST_F(CoreNatives, TheCommandListGivesNamesAndArities)
{
	Commands()->Register("native_one", [](ConsoleExecutionContext&) { return true; }, 2);
	// Other commands may be registered too, so the script prints just these two. The arity that
	// C++ holds as the largest unsigned value reaches Lua as -1.
	Started("listing", R"(
		RegisterCommand("scripted", function() end, false)
		for _, command in ipairs(GetRegisteredCommands()) do
			if command.name == "native_one" or command.name == "scripted" then print(command.name, command.arity) end
		end
	)");
	EXPECT_EQ(PrintedOn("script:listing"), "native_one\t2\nscripted\t-1\n");
}

TEST_F(CoreNatives, ACommandTakenOverByAnotherResourceLeavesWithTheFirst)
{
	auto first = Started("first", R"(RegisterCommand("shared", function() print("first") end, false))");
	Started("second", R"(RegisterCommand("Shared", function() print("second") end, false)
		RegisterCommand("shared", function() print("second") end, false))");
	Commands()->Invoke("shared", "");
	EXPECT_EQ(PrintedOn("script:second"), "second\n");
	EXPECT_EQ(PrintedOn("script:first"), "");
	// The handler is the second resource's by now, but the command still goes when the resource
	// that registered it first stops.
	first->Stop();
	EXPECT_FALSE(Commands()->HasCommand("shared"));
}

TEST_F(CoreNatives, WarningsReachTheirAuthor)
{
	// Warns from inside a native, while the calling script's runtime is current, so the text
	// belongs to that resource.
	ScriptEngine::RegisterNativeHandler("TEST_WARN", [](ScriptContext&) { scripting::Warningf("net", "bad %d", 7); });
	Started("emitter", R"(Ostra.InvokeNative(`TEST_WARN` & 0xFFFFFFFF))");
	// No script is running here, so the author is unknown and the channel becomes part of the
	// printed channel's name.
	scripting::Warningf("net", "outside %s\n", "scripts");
	// The argument does not fit %d, so this warning must not show up at all.
	scripting::Warningf("net", "%d", "not a number");

	OMPtr<IScriptRuntimeHandler> handler;
	ASSERT_EQ(MakeInterface(&handler, CLSID_ScriptRuntimeHandler), KY_S_OK);
	auto chat = m_world.AddLuaResource("chat", "");
	OMPtr<IScriptRuntime> plain = MakeNew<PlainRuntime, IScriptRuntime>();
	plain->SetParentObject(chat.GetRef());
	// The runtime on top of the stack decides the author. This one cannot show warnings itself, so
	// the text goes to a channel built from its parent's name, though that resource never started.
	// The pop must match the push.
	handler->PushRuntime(plain.GetRef());
	scripting::Warningf("net", "from chat\n");
	handler->PopRuntime(plain.GetRef());

	EXPECT_THAT(PrintedOn("script:emitter:warning"), HasSubstr("[net] bad 7"));
	EXPECT_THAT(PrintedOn("script:#unknown:warning:net"), HasSubstr("outside scripts"));
	EXPECT_THAT(PrintedOn("script:#unknown:warning:net"), testing::Not(HasSubstr("number")));
	EXPECT_THAT(PrintedOn("script:chat:warning:net"), HasSubstr("from chat"));
}
}
}
