// Console variables: description, typed setting, flags, ranges, sharing of
// entries and the carrying of values across a change of type.

#include "ConsoleTestSupport.h"

#include "console/ConVar.h"

namespace
{
using console_test::ConsoleTest;

// Checks console variables from both sides: typed ConVar holders in C++ and command lines run as
// the operator. Each test gets a fresh context from ConsoleTest, declares variables in it, feeds
// text through Run and then compares the value, the flags or the captured output. Holders refer to
// entries kept by the context's variable manager, so several tests look at who owns an entry when
// names are declared twice, replaced or released.
class ConsoleVariables : public ConsoleTest
{
protected:
	ConsoleVariableManager* Variables() { return context->GetVariableManager(); }
};

TEST_F(ConsoleVariables, BareNamePrintsTheThreeLineDescription)
{
	ConVar<int> variable(context, "sv_count", ConVar_None, 5);
	Run("sv_count");
	EXPECT_EQ(output.Text("cmd"), " \"sv_count\" is \"5\"\n default: \"5\" - flags( )\n type: int\n");

	// The capture adds up everything printed, so it is emptied before the next exact comparison.
	output.Clear();
	Run("sv_count 7");
	// Names are matched without regard to case, but the description prints the declared spelling.
	Run("SV_COUNT");
	EXPECT_EQ(output.Text("cmd"), " \"sv_count\" is \"7\"\n default: \"5\" - flags( Modified )\n type: int\n");
}

TEST_F(ConsoleVariables, DescriptionListsFlagWordsAndTypeNames)
{
	ConVar<std::string> text(context, "sv_name", ConVar_Archive | ConVar_ServerInfo, "x");
	ConVar<bool> flag(context, "sv_flag", ConVar_UserPref | ConVar_ScriptRestricted, true);
	Run("sv_name;sv_flag");
	// ConVar_UserPref has no word in the list, so `sv_flag` shows only ScriptRestricted.
	EXPECT_EQ(output.Text("cmd"), " \"sv_name\" is \"x\"\n default: \"x\" - flags( Archive ServerInfo )\n type: string\n"
	                              " \"sv_flag\" is \"true\"\n default: \"true\" - flags( ScriptRestricted )\n type: bool\n");
}

TEST_F(ConsoleVariables, SecretsAreDescribedWithoutTheirValue)
{
	ConVar<std::string> secret(context, "sv_webstoreSecret", ConVar_None, "");
	ConVar<std::string> password(context, "rcon_password", ConVar_None, "");
	Run("sv_webstoreSecret");
	Run("SV_WEBSTORESECRET hunter2;rcon_password pw;sv_webstoreSecret;rcon_password");
	// The mask appears only once a value is set: an empty secret prints as empty, which tells the
	// operator that it is missing. The spelling used to set it does not matter.
	EXPECT_EQ(output.Text("cmd"), " \"sv_webstoreSecret\" is \"\"\n default: \"\" - flags( )\n type: string\n"
	                              " \"sv_webstoreSecret\" is \"********\"\n default: \"\" - flags( Modified )\n type: string\n"
	                              " \"rcon_password\" is \"********\"\n default: \"\" - flags( Modified )\n type: string\n");
	// Only the printed description is masked; code still reads the real value.
	EXPECT_EQ(secret.GetValue(), "hunter2");
}

TEST_F(ConsoleVariables, UnconvertibleValueKeepsTheOldOne)
{
	ConVar<int> variable(context, "sv_count", ConVar_None, 5);
	Run("sv_count abc");
	EXPECT_EQ(variable.GetValue(), 5);
	// Argument 0 is the first word after the variable's name.
	EXPECT_EQ(output.Text("cmd"), "Could not convert argument 0 (abc) to int\n");
}

TEST_F(ConsoleVariables, ReadOnlyVariableRefusesWithTheLongWarning)
{
	ConVar<int> variable(context, "sv_fixed", ConVar_ReadOnly, 1);
	Run("sv_fixed 2");
	EXPECT_EQ(variable.GetValue(), 1);
	EXPECT_EQ(output.Text("cmd"), "^3Warning: 'sv_fixed' is read only. Try using `+set` in the command line, or "
	                              "prefixing the command with `set` in the server startup script.^7\n");

	// While the configuration runs again, a line that repeats what the
	// setting holds says nothing; one that asks for another value says it
	// is not taken, in either form.
	output.Clear();
	// In this mode the wanted value is compared with the held one, so the same text may be silent
	// or warn depending on the value.
	Variables()->silentReadOnly = true;
	Run("sv_fixed 1;set sv_fixed 1");
	// Text() without a channel joins all of them, so this rules out output on any channel.
	EXPECT_EQ(output.Text(), "");
	Run("sv_fixed 2;set sv_fixed 3");
	EXPECT_EQ(variable.GetValue(), 1);
	const std::string rest = " is not taken. It takes a value only from `+set` on the command line or from a `set` "
	                         "in the configuration before the server starts.^7\n";
	EXPECT_EQ(output.Text("cmd"), "^3Warning: 'sv_fixed' is read only and keeps \"1\": \"2\"" + rest +
	                                  "^3Warning: 'sv_fixed' is read only and keeps \"1\": \"3\"" + rest);
}

TEST_F(ConsoleVariables, InternalVariableAlwaysWarns)
{
	ConVar<int> variable(context, "sv_internal", ConVar_Internal, 1);
	// The quiet mode covers read-only variables only; an internal one warns all the same.
	Variables()->silentReadOnly = true;
	Run("sv_internal 2;set sv_internal 3");
	EXPECT_EQ(variable.GetValue(), 1);
	EXPECT_EQ(output.Text("cmd"), "^3Warning: 'sv_internal' is an internal ConVar and cannot be changed.^7\n"
	                              "^3Warning: 'sv_internal' is an internal ConVar and cannot be changed.^7\n");
}

// A caller without a command line (a script's SetConvar) gets what `set`,
// `sets` and `setr` do: the flag, a new text variable, the same refusals.
TEST_F(ConsoleVariables, SetAsCommandDoesWhatTheSetCommandsDo)
{
	ConVar<int> fixed(context, "sv_fixed", ConVar_ReadOnly, 1);
	ConVar<int> count(context, "sv_count", ConVar_None, 5);
	Variables()->SetAsCommand("sv_fixed", "2", ConVar_None);
	EXPECT_EQ(fixed.GetValue(), 1);
	// This warning is shorter than the one for a typed command: it does not suggest the server
	// startup script.
	EXPECT_EQ(output.Text("cmd"), "^3Warning: 'sv_fixed' is read only. Try using `+set` in the command line.^7\n");

	Variables()->SetAsCommand("sv_count", "7", ConVar_Replicated);
	EXPECT_EQ(count.GetValue(), 7);
	// The change also sets ConVar_Modified, so only the replicated bit is compared.
	EXPECT_EQ(Variables()->GetEntryFlags("sv_count") & ConVar_Replicated, ConVar_Replicated);

	Variables()->SetAsCommand("gametype", "racing", ConVar_ServerInfo);
	// No holder declared `gametype`, so the entry found here was made by SetAsCommand itself.
	auto created = Variables()->FindEntryRaw("gametype");
	ASSERT_TRUE(created);
	EXPECT_EQ(created->GetValueString(), "racing");
	EXPECT_EQ(Variables()->GetEntryFlags("gametype") & ConVar_ServerInfo, ConVar_ServerInfo);
}

TEST_F(ConsoleVariables, EqualValueIsAcceptedWithoutChangeNotification)
{
	ConVar<int> variable(context, "sv_same", ConVar_None, 5);
	int notifications = 0;
	Variables()->OnConVarModified.Connect([&](const std::string&) {
		// Counts the calls; returning true lets further handlers run.
		++notifications;
		return true;
	});
	// Setting 5 over 5 reports success but raises neither the event nor the Modified flag. Setting
	// 6 below does both.
	EXPECT_TRUE(variable.GetHelper()->SetValue(5));
	EXPECT_EQ(notifications, 0);
	EXPECT_EQ(Variables()->GetEntryFlags("sv_same"), 0);
	EXPECT_TRUE(variable.GetHelper()->SetValue(6));
	EXPECT_EQ(notifications, 1);
	EXPECT_EQ(Variables()->GetEntryFlags("sv_same"), ConVar_Modified);
}

TEST_F(ConsoleVariables, RangeRefusesValuesOutsideAndChecksTheMaximumFirst)
{
	ConVar<int> variable(context, "sv_ranged", ConVar_None, 5);
	variable.GetHelper()->SetConstraints(1, 10);
	// 11 and 0 are refused and 10 is taken, so the limits 1 to 10 are inclusive.
	Run("sv_ranged 11;sv_ranged 0;sv_ranged 10");
	EXPECT_EQ(variable.GetValue(), 10);
	EXPECT_EQ(output.Text("cmd"), "^3Warning: Value out of range (11) - should be at most 10^7\n"
	                              "^3Warning: Value out of range (0) - should be at least 1^7\n");

	// From a configuration file the warning names the line, in either form.
	output.Clear();
	context->AddFileToBuffer("set sv_ranged 200\nsv_ranged -5\n", "server.cfg");
	context->ExecuteBuffer();
	EXPECT_EQ(variable.GetValue(), 10);
	EXPECT_EQ(output.Text("cmd"), "^3Warning: server.cfg:1: Value out of range (200) - should be at most 10^7\n"
	                              "^3Warning: server.cfg:2: Value out of range (-5) - should be at least 1^7\n");
}

TEST_F(ConsoleVariables, BoundVariableFollowsTheValueBothWays)
{
	int bound = -1;
	// Declaring the variable writes its default into the bound integer at once, replacing the -1.
	ConVar<int> variable(context, "sv_bound", ConVar_None, 3, &bound);
	EXPECT_EQ(bound, 3);
	Run("sv_bound 4");
	EXPECT_EQ(bound, 4);
	// A direct write to the bound integer is seen by the next read, both typed and as text.
	bound = 9;
	EXPECT_EQ(variable.GetValue(), 9);
	EXPECT_EQ(Variables()->FindEntryRaw("sv_bound")->GetValueString(), "9");
}

TEST_F(ConsoleVariables, SyncFromBoundVariableNotifiesTheChange)
{
	int bound = 0;
	ConVar<int> variable(context, "sv_synced", ConVar_Archive, 0, &bound);
	// The direct write goes round the variable, so it takes the sync call below to mark the entry
	// as modified.
	bound = 2;
	variable.GetHelper()->SyncFromBoundVariable();
	EXPECT_EQ(Variables()->GetEntryFlags("sv_synced"), ConVar_Archive | ConVar_Modified);
}

TEST_F(ConsoleVariables, TextSetBeforeDeclarationCarriesIntoTheTypedVariable)
{
	// `set` on an undeclared name makes a text variable. Declaring it as an int converts that
	// text: "10" becomes 10, while "abc" cannot convert and leaves the default 1.
	Run("set sv_late 10;set sv_bad abc");
	ConVar<int> late(context, "sv_late", ConVar_None, 1);
	ConVar<int> bad(context, "sv_bad", ConVar_None, 1);
	EXPECT_EQ(late.GetValue(), 10);
	EXPECT_EQ(bad.GetValue(), 1);
}

TEST_F(ConsoleVariables, ReadOnlyVariableTakesAValueSetBeforeItWasDeclared)
{
	// The order matters. A value waiting at the time of declaration is taken even by a read-only
	// variable; the `set` after the declaration is refused, so 8 stays.
	Run("set sv_startup 8");
	ConVar<int> variable(context, "sv_startup", ConVar_ReadOnly, 1);
	EXPECT_EQ(variable.GetValue(), 8);
	Run("set sv_startup 9");
	EXPECT_EQ(variable.GetValue(), 8);
}

TEST_F(ConsoleVariables, DeclaringTheSameNameAndTypeTwiceSharesOneEntry)
{
	ConVar<int> first(context, "sv_shared", ConVar_None, 1);
	ConVar<int> second(context, "sv_shared", ConVar_None, 2);
	EXPECT_EQ(first.GetHelper(), second.GetHelper());
	// The second declaration's default of 2 is ignored because the entry already holds 1.
	EXPECT_EQ(second.GetValue(), 1);
}

TEST_F(ConsoleVariables, EntriesOfTheRuntimeAndOfOtherLibrariesAreShared)
{
	// `developer` is declared inside the runtime library, this holder in the
	// test program: the entry's type must still be recognised as the same.
	console::Context* defaults = console::GetDefaultContext();
	auto runtimeEntry = defaults->GetVariableManager()->FindEntryRaw("developer");
	ConVar<int> developer(defaults, "developer", ConVar_Archive | ConVar_UserPref, 0);
	// The holder's pointer is typed while the manager's is the base class, so the cast lets the
	// two addresses be compared.
	EXPECT_EQ(static_cast<internal::ConsoleVariableEntryBase*>(developer.GetHelper().get()), runtimeEntry.get());
}

TEST_F(ConsoleVariables, UnregisterByNameNeedsTheExactSpelling)
{
	ConVar<int> variable(context, "Sv_Case", ConVar_None, 1);
	// Lookup ignores case but removal by name does not, so this call removes nothing.
	Variables()->Unregister(std::string("sv_case"));
	EXPECT_TRUE(Variables()->FindEntryRaw("SV_CASE"));
	Variables()->Unregister(std::string("Sv_Case"));
	EXPECT_FALSE(Variables()->FindEntryRaw("sv_case"));
}

TEST_F(ConsoleVariables, ForAllVariablesSelectsByMask)
{
	ConVar<int> plain(context, "sv_plain", ConVar_None, 1);
	ConVar<int> archived(context, "sv_archived", ConVar_Archive, 1);
	std::vector<std::string> all, saved;
	// A mask of -1 selects every variable, including `sv_plain`, which has no flag set.
	Variables()->ForAllVariables([&](const std::string& name, int, const auto&) { all.push_back(name); }, -1);
	Variables()->ForAllVariables([&](const std::string& name, int, const auto&) { saved.push_back(name); },
	                             ConVar_Archive);
	// The walk goes in name order, not in order of declaration.
	EXPECT_EQ(all, (std::vector<std::string>{"sv_archived", "sv_plain"}));
	EXPECT_EQ(saved, (std::vector<std::string>{"sv_archived"}));
}

TEST_F(ConsoleVariables, LaterRegistrationReplacesAndOlderHolderLeavesItAlone)
{
	// Held by pointer so that it can be released while the newer holder is still alive.
	auto older = std::make_unique<ConVar<int>>(context, "sv_swap", ConVar_None, 1);
	ConVar<std::string> newer(context, "sv_swap", ConVar_Archive, "text");
	EXPECT_EQ(Variables()->GetEntryFlags("sv_swap"), ConVar_Archive);
	older.reset();
	ASSERT_TRUE(Variables()->FindEntryRaw("sv_swap"));
	// The text variable took over the int's 1 in place of its own default "text", and releasing
	// the older holder did not remove the newer entry.
	EXPECT_EQ(Variables()->FindEntryRaw("sv_swap")->GetValueString(), "1");
}

TEST_F(ConsoleVariables, ReleasedVariableTakesItsCommandsAlong)
{
	{
		ConVar<int> variable(context, "sv_gone", ConVar_None, 1);
		EXPECT_TRUE(context->GetCommandManager()->HasCommand("sv_gone"));
	}
	EXPECT_FALSE(context->GetCommandManager()->HasCommand("sv_gone"));
}

TEST_F(ConsoleVariables, ChangeHandlerMayReleaseTheVariableItsCommandIsSetting)
{
	auto variable = std::make_unique<ConVar<int>>(context, "sv_doomed", ConVar_None, 1);
	// The handler runs inside the `sv_doomed 2` command and releases the holder there. The entry
	// and the command being run must therefore last until that call returns, although both are
	// gone from the managers afterwards.
	Variables()->OnConVarModified.Connect([&](const std::string& name) {
		if (name == "sv_doomed")
		{
			variable.reset();
		}
		return true;
	});
	Run("sv_doomed 2");
	EXPECT_FALSE(variable);
	EXPECT_FALSE(Variables()->FindEntryRaw("sv_doomed"));
	EXPECT_FALSE(context->GetCommandManager()->HasCommand("sv_doomed"));
}
}
