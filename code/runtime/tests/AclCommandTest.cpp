// The access-control commands as the operator and configuration scripts use
// them, and the refusal of changes that would grant the caller itself rights.

#include "ConsoleTestSupport.h"

#include "console/ConsoleCommandManager.h"

namespace
{
using console_test::PrintCapture;

// Runs commands in the default console context against a fresh
// access-control context made current on this thread.
class AccessCommands : public ::testing::Test
{
protected:
	// The new context starts without entries, so it needs the command allow before Run can get a
	// line past the command layer. The previous context has to be read before MakeCurrent replaces
	// it.
	void SetUp() override
	{
		seCreateContext(&security);
		security->AddAccessControlEntry(se::Principal{"system.console"}, se::Object{"command"},
		                                se::AccessType::Allow);
		previous = seGetCurrentContext();
		security->MakeCurrent();
	}

	// The thread keeps a plain pointer to its current context, which would dangle once the fixture
	// releases this one.
	void TearDown() override { previous->MakeCurrent(); }

	// The reset sets aside what the thread's stack already holds, so the line runs with this
	// principal alone; both scopes end in reverse order.
	void RunAs(const std::string& principal, const std::string& line)
	{
		se::ScopedPrincipalReset reset;
		se::ScopedPrincipal scope(se::Principal{principal});
		console::GetDefaultContext()->ExecuteSingleCommand(line);
	}

	void Run(const std::string& line) { RunAs("system.console", line); }

	std::string Security() { return output.Text("security"); }

	fwRefContainer<se::Context> security;
	se::Context* previous = nullptr;
	PrintCapture output;
};

// The list is ordered by object, and the fixture's own entry is part of it.
TEST_F(AccessCommands, AddedEntryIsListed)
{
	Run("add_ace group.admin command.kick allow");
	Run("add_ace group.admin command.kick.all deny");
	Run("list_aces");
	EXPECT_EQ(Security(), "system.console -> command = ALLOW\n"
	                      "group.admin -> command.kick = ALLOW\n"
	                      "group.admin -> command.kick.all = DENY\n");
}

TEST_F(AccessCommands, AccessTypeMustBeExactlyAllowOrDeny)
{
	Run("add_ace p o Allow");
	Run("add_ace p o DENY");
	Run("remove_ace p o maybe");
	EXPECT_EQ(Security(), "Access type needs to be 'allow' or 'deny'.\n"
	                      "Access type needs to be 'allow' or 'deny'.\n"
	                      "Access type needs to be 'allow' or 'deny'.\n");
	EXPECT_FALSE(security->CheckPrivilege(se::Principal{"p"}, se::Object{"o"}));
}

// The first line shows that the caller is matched without regard to case. The second would only
// take rights away and is refused all the same. The last check passes because command.quit falls
// back to its prefix command.
TEST_F(AccessCommands, CallerMayNotChangeItsOwnEntries)
{
	Run("add_ace SYSTEM.CONSOLE resource.x allow");
	Run("remove_ace system.console command allow");
	EXPECT_EQ(Security(), "Changing ones own access is not permitted.\n"
	                      "Changing ones own access is not permitted.\n");
	EXPECT_TRUE(security->CheckPrivilege(se::Principal{"system.console"}, se::Object{"command.quit"}));
}

// add_principal does not refuse the caller's own name as add_ace does, so the console can be the
// child here.
TEST_F(AccessCommands, ConsoleMayJoinAGroupThatGrantsNothingNew)
{
	Run("add_ace group.ops command.quit allow");
	Run("add_principal system.console group.ops");
	Run("list_principals");
	EXPECT_EQ(Security(), "system.console <- group.ops\n");
}

// Equal entries are stored twice, and one remove_ace erases both; the allow differs in type and
// stays. Removing what is not there prints nothing.
TEST_F(AccessCommands, RemoveDeletesEveryMatchingDenyAndLeavesTheAllow)
{
	Run("add_ace p o deny");
	Run("add_ace p o deny");
	Run("add_ace p o allow");
	Run("remove_ace p o deny");
	Run("remove_ace nobody o deny");
	Run("remove_principal nobody nothing");
	Run("list_aces");
	EXPECT_EQ(Security(), "system.console -> command = ALLOW\np -> o = ALLOW\n");
}

// The name is printed as typed but compared without case. For resource.x the check tries
// resource.x, then resource, finds no entry and answers false.
TEST_F(AccessCommands, TestAceAnswersForAnyPrincipal)
{
	Run("test_ace System.Console command.quit");
	Run("test_ace system.console command");
	Run("test_ace system.console resource.x");
	Run("test_ace builtin.everyone command.quit");
	EXPECT_EQ(Security(), "System.Console -> command.quit = true\n"
	                      "system.console -> command = true\n"
	                      "system.console -> resource.x = false\n"
	                      "builtin.everyone -> command.quit = false\n");
}

// The command layer checks se_debug true before tracing is on, so that check leaves no line, while
// the one for se_debug false still does. For o.x.y the first lookup finds nothing, then the deny
// on o.x ends the check.
TEST_F(AccessCommands, DebugTraceShowsEachDecision)
{
	Run("add_ace p o.x deny");
	Run("se_debug true");
	Run("test_ace system.console command.quit");
	Run("test_ace p o.x.y");
	Run("se_debug false");
	// The command layer's own checks are traced as well.
	EXPECT_EQ(Security(), "TEST ACL [system.console -> command.test_ace] -> ALLOW\n"
	                      "TEST ACL [system.console -> command.quit] -> ALLOW\n"
	                      "system.console -> command.quit = true\n"
	                      "TEST ACL [system.console -> command.test_ace] -> ALLOW\n"
	                      "TEST ACL [p -> o.x.y] -> DENY-ALWAYS\n"
	                      "p -> o.x.y = false\n"
	                      "TEST ACL [system.console -> command.se_debug] -> ALLOW\n");
}

// The command layer turns the line away before AddAce runs, so the message is on "cmd" and not on
// "security".
TEST_F(AccessCommands, CommandsRefuseCallersWithoutTheRight)
{
	RunAs("player.1", "add_ace player.1 command allow");
	EXPECT_EQ(output.Text("cmd"), "Access denied for command add_ace.\n");
	EXPECT_FALSE(security->CheckPrivilege(se::Principal{"player.1"}, se::Object{"command"}));
}

TEST_F(AccessCommands, WrongArgumentCountIsReportedByTheCommandLayer)
{
	Run("add_principal onlyone");
	EXPECT_EQ(output.Text("cmd"), "Argument count mismatch (passed 1, wanted 2)\n");
}

// The commands are registered once for the process but act on the context current on the thread,
// so the previous context must not see the new pair.
TEST_F(AccessCommands, CommandsChangeTheThreadsCurrentContext)
{
	Run("add_principal c g");
	int pairs = 0;
	previous->ForAllPrincipalInheritances([&](const se::Principal& child, const se::Principal&) {
		pairs += child.identifier == "c";
	});
	EXPECT_EQ(pairs, 0);
	EXPECT_TRUE(security->CheckPrivilege(se::Principal{"c"}, se::Object{"x"}) == false);
}

// A moderator may run every command but holds no other rights.
class SelfGrant : public AccessCommands
{
protected:
	// Leaves player.1 with command and what lies below it, except command.quit, all through
	// group.mod; resource.bank belongs to group.owner alone. The output is cleared so that each
	// test sees only its own messages.
	void SetUp() override
	{
		AccessCommands::SetUp();
		Run("add_ace group.mod command allow");
		Run("add_ace group.mod command.quit deny");
		Run("add_principal player.1 group.mod");
		Run("add_ace group.owner resource.bank allow");
		output.Clear();
	}

	bool PlayerMay(const std::string& object)
	{
		return security->CheckPrivilege(se::Principal{"player.1"}, se::Object{object});
	}
};

// Neither name is on the caller's stack, so NamesCaller lets both through. GrantsCallerNewRights
// refuses them because resource.bank would turn from false to true for player.1.
TEST_F(SelfGrant, MayNotAllowItsOwnGroupWhatItLacks)
{
	RunAs("player.1", "add_ace group.mod resource.bank allow");
	RunAs("player.1", "add_ace builtin.everyone resource.bank allow");
	EXPECT_EQ(Security(), "Changing ones own access is not permitted.\n"
	                      "Changing ones own access is not permitted.\n");
	EXPECT_FALSE(PlayerMay("resource.bank"));
}

// The second line is the indirect way: player.1 would reach group.owner through group.mod.
TEST_F(SelfGrant, MayNotJoinAGroupThatHoldsMoreRights)
{
	RunAs("player.1", "add_principal player.1 group.owner");
	RunAs("player.1", "add_principal group.mod group.owner");
	EXPECT_EQ(Security(), "Changing ones own access is not permitted.\n"
	                      "Changing ones own access is not permitted.\n");
	EXPECT_FALSE(PlayerMay("resource.bank"));
}

// Only the first line is refused, since without the deny the allow on command would reach
// command.quit. Leaving group.mod loses that allow together with the deny, so nothing is gained
// and the second line goes through in silence.
TEST_F(SelfGrant, MayNotLiftADenyThatHoldsItBack)
{
	RunAs("player.1", "remove_ace group.mod command.quit deny");
	RunAs("player.1", "remove_principal player.1 group.mod");
	EXPECT_EQ(Security(), "Changing ones own access is not permitted.\n");
	EXPECT_FALSE(PlayerMay("command.quit"));
}

// group.guest and player.2 are outside the caller's closure. The entry for builtin.everyone is
// inside it, but player.1 already holds command.help through command, so it gains nothing. The
// deny on command.ban is met before the allow on command and ends the check.
TEST_F(SelfGrant, MayGrantOthersAndRestrictItself)
{
	RunAs("player.1", "add_ace group.guest command.help allow");
	RunAs("player.1", "add_principal player.2 group.owner");
	RunAs("player.1", "add_ace builtin.everyone command.help allow");
	RunAs("player.1", "add_ace group.mod command.ban deny");
	EXPECT_EQ(Security(), "");
	EXPECT_TRUE(security->CheckPrivilege(se::Principal{"player.2"}, se::Object{"resource.bank"}));
	EXPECT_FALSE(PlayerMay("command.ban"));
}

// The console would gain resource.chat too, being part of builtin.everyone, but the guard returns
// early for system.console. The same kind of line from player.1 is refused above.
TEST_F(SelfGrant, ConsoleStillGrantsEveryoneRightsItDoesNotUseItself)
{
	Run("add_ace builtin.everyone resource.chat allow");
	EXPECT_EQ(Security(), "");
	EXPECT_TRUE(PlayerMay("resource.chat"));
}
}
