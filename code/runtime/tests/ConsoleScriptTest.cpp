// A small host runs a configuration script through the process-wide console
// as the operator would: the default context, the `system.console`
// principal, and a host-provided `exec` for nested files (the server's own
// reads files through the virtual file system).

#include "ConsoleTestSupport.h"

#include "Registry.h"
#include "console/ConVar.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleCommandManager.h"
#include "console/ConsoleVariableManager.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
using console_test::PrintCapture;

// Runs configuration scripts and single commands through the process-wide default context and
// checks what they print and change. The fixture writes script files to a temporary folder, and
// Execute puts a whole file into the context's buffer and runs it. The test's own `exec` command
// calls Execute again while the outer script is still running. Commands run under a scoped
// `system.console` principal, and PrintCapture sorts the printed text by channel. The other tests
// look at the published default context and its `developer` variable.
class ConfigurationScript : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The process id keeps test programs that run side by side out of each other's folders.
		m_dir = fs::temp_directory_path() /
		        ("quovan-console-" + std::to_string(::getpid()) + "-" +
		         ::testing::UnitTest::GetInstance()->current_test_info()->name());
		fs::create_directories(m_dir);
	}

	void TearDown() override { fs::remove_all(m_dir); }

	std::string Write(const std::string& name, const std::string& text)
	{
		fs::path path = m_dir / name;
		std::ofstream(path, std::ios::binary) << text;
		return path.string();
	}

	// As the server's `exec` runs a file: whole, with a line break appended.
	static bool Execute(console::Context* context, const std::string& path)
	{
		std::ifstream file(path, std::ios::binary);
		if (!file)
		{
			return false;
		}
		// The added line break ends a last line that has none. A true result means the file could
		// be opened, not that its commands succeeded.
		context->AddToBuffer(std::string(std::istreambuf_iterator<char>(file), {}) + "\n");
		context->ExecuteBuffer();
		return true;
	}

	fs::path m_dir;
};

TEST_F(ConfigurationScript, RunsAsTheConsoleAndPrintsWhatTheOperatorExpects)
{
	console::Context* console = console::GetDefaultContext();
	ConVar<int> maxClients(console, "sv_maxclients", ConVar_ServerInfo, 32);
	// The handler captures locals by reference, so it is only valid while this test's scope lives.
	ConsoleCommand exec(console, "exec", [&](const std::string& file) {
		if (!Execute(console, (m_dir / file).string()))
		{
			console::Printf("cmd", "No such config file: %s\n", file);
		}
	});

	// These grants must be in force before the outer script reaches its `test_ace` lines, so
	// nested text has to run ahead of the rest of the outer file. Were it put at the end, the
	// first `test_ace` would print false.
	Write("permissions.cfg", "add_ace group.admin command allow # admins run everything\n"
	                         "add_principal identifier.license:abc group.admin\n");
	std::string main = Write("server.cfg", "// server settings\r\n"
	                                       "sv_maxclients 48; sv_maxclients\n"
	                                       "exec permissions.cfg\n"
	                                       "exec missing.cfg\n"
	                                       "test_ace identifier.license:abc command.quit\n"
	                                       "test_ace builtin.everyone command.quit\n"
	                                       "sv_maxclients many\n"
	                                       "set onlyname\n"
	                                       "/* the end */ nothing here\n");

	PrintCapture output;
	{
		// The inner braces end the operator's rights as soon as the script has run.
		se::ScopedPrincipal operatorConsole(se::Principal{"system.console"});
		ASSERT_TRUE(Execute(console, main));
	}

	// Setting 48 prints nothing; the bare name after the semicolon prints the description. `many`
	// fails as argument 0, and `set onlyname` passes one argument where two are wanted. The last
	// line adds no output, since a comment at the very start of a line drops all of it.
	EXPECT_EQ(output.Text("cmd"), " \"sv_maxclients\" is \"48\"\n"
	                              " default: \"32\" - flags( Modified ServerInfo )\n"
	                              " type: int\n"
	                              "No such config file: missing.cfg\n"
	                              "Could not convert argument 0 (many) to int\n"
	                              "Argument count mismatch (passed 1, wanted 2)\n");
	// The licence inherits from group.admin, whose grant on `command` also covers `command.quit`.
	// Nothing was granted to builtin.everyone, so it gets false.
	EXPECT_EQ(output.Text("security"), "identifier.license:abc -> command.quit = true\n"
	                                   "builtin.everyone -> command.quit = false\n");
}

TEST(ProcessConsole, DefaultContextAndManagersArePublished)
{
	console::Context* console = console::GetDefaultContext();
	EXPECT_EQ(console->GetParent(), nullptr);
	EXPECT_EQ(Instance<console::Context>::Get(), console);
	EXPECT_EQ(Instance<ConsoleCommandManager>::Get(), console->GetCommandManager());
	EXPECT_EQ(Instance<ConsoleVariableManager>::Get(), console->GetVariableManager());
	EXPECT_EQ(console::GetDefaultContext(), console);
}

TEST(ProcessConsole, DeveloperVariableDrivesTheDeveloperLevel)
{
	console::Context* console = console::GetDefaultContext();
	EXPECT_EQ(console->GetVariableManager()->GetEntryDefaultFlags("developer"), ConVar_Archive | ConVar_UserPref);
	se::ScopedPrincipal operatorConsole(se::Principal{"system.console"});
	console->ExecuteSingleCommand("developer 2");
	EXPECT_EQ(console::GetDeveloperLevel(), 2);
	// Also puts the process-wide level back to 0 for tests that run later.
	console->ExecuteSingleCommand("set developer 0");
	EXPECT_EQ(console::GetDeveloperLevel(), 0);
}
}
