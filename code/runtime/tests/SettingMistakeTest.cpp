// The mistakes a configuration line can make with a setting and what it is
// told: a value read as less than was written, a name one typing mistake
// away from a declared one, a read-only setting asked for another value
// while the configuration runs again. Each warning names the file and line.

#include "ConsoleTestSupport.h"

#include "console/ConVar.h"

#include "../src/console/SettingSuggestion.h"

namespace
{
using console_test::ConsoleTest;

class SettingMistakes : public ConsoleTest
{
protected:
	ConsoleVariableManager* Variables() { return context->GetVariableManager(); }

	void RunFile(const std::string& text)
	{
		context->AddFileToBuffer(text, "server.cfg");
		context->ExecuteBuffer();
	}
};

TEST(SettingTextReadings, SayWhetherATextReadsAsWritten)
{
	struct Case
	{
		const char* text;
		bool asInt;
		bool asUnsignedShort;
		bool asBool;
		bool asFloat;
	};
	const Case cases[] = {
	    {"10", true, true, true, true},     {" 42 ", true, true, true, true},  {"-1", true, false, true, true},
	    {"1.5", false, false, false, true}, {"9x", false, false, false, false}, {"70000", true, false, true, true},
	    {"on", false, false, false, false}, {"TRUE", false, false, true, false}, {"1e3", false, false, false, true},
	    {"", false, false, false, false},   {"4294967296", false, false, true, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.text);
		EXPECT_EQ(ReadsTextExactly<int>(c.text), c.asInt);
		EXPECT_EQ(ReadsTextExactly<uint16_t>(c.text), c.asUnsignedShort);
		EXPECT_EQ(ReadsTextExactly<bool>(c.text), c.asBool);
		EXPECT_EQ(ReadsTextExactly<float>(c.text), c.asFloat);
		EXPECT_TRUE(ReadsTextExactly<std::string>(c.text));
	}
}

TEST_F(SettingMistakes, ValueReadAsLessThanWrittenNamesWhatWasTaken)
{
	ConVar<bool> lan(context, "sv_lan", ConVar_None, false);
	ConVar<int> limit(context, "net_tcpConnLimit", ConVar_None, 16);
	RunFile("set sv_lan on\nset net_tcpConnLimit 1.5\nnet_tcpConnLimit 7x\nset sv_lan true\nset net_tcpConnLimit 9\n");
	EXPECT_EQ(limit.GetValue(), 9);
	EXPECT_TRUE(lan.GetValue());
	EXPECT_EQ(output.Text("cmd"),
	          "^3Warning: server.cfg:1: sv_lan takes a value of type bool: \"on\" is read as \"false\" (help sv_lan "
	          "describes it).^7\n"
	          "^3Warning: server.cfg:2: net_tcpConnLimit takes a value of type int: \"1.5\" is read as \"1\" (help "
	          "net_tcpConnLimit describes it).^7\n"
	          "^3Warning: server.cfg:3: net_tcpConnLimit takes a value of type int: \"7x\" is read as \"7\" (help "
	          "net_tcpConnLimit describes it).^7\n");
}

TEST_F(SettingMistakes, NameOneMistakeFromADeclaredSettingSuggestsIt)
{
	ConVar<int> slots(context, "sv_maxClients", ConVar_ServerInfo, 48);
	RunFile("set sv_maxClient 10\nset sv_maxClient 11\nset my_own_thing 1\nset SV_MAXCLIENTS 12\n");
	const std::string warning = "No setting is named sv_maxClient: it is kept as a new setting that nothing reads. "
	                            "Did you mean sv_maxClients?^7\n";
	EXPECT_EQ(output.Text("cmd"), "^3Warning: server.cfg:1: " + warning + "^3Warning: server.cfg:2: " + warning);
	EXPECT_EQ(slots.GetValue(), 12);

	// A program that sets its own names (a script's SetConvar) is not told.
	output.Clear();
	Variables()->SetAsCommand("sv_maxClientz", "1", ConVar_None);
	EXPECT_EQ(output.Text("cmd"), "");
}

TEST_F(SettingMistakes, SuggestionsComeFromDeclaredSettingsOfEveryLevel)
{
	fwRefContainer<console::Context> child;
	console::CreateContext(context.GetRef(), &child);
	ConVar<int> above(context, "developer_level", ConVar_None, 0);
	ConVar<int> here(child, "sv_hostport", ConVar_None, 0);
	Run("set made_by_set 1");

	auto* variables = child->GetVariableManager();
	EXPECT_EQ(console::internal::SuggestSetting(variables, "developer_levl"), "developer_level");
	EXPECT_EQ(console::internal::SuggestSetting(variables, "sv_hostprot"), "sv_hostport");
	// Declared above: a set in the child is no mistake of spelling.
	EXPECT_EQ(console::internal::SuggestSetting(variables, "DEVELOPER_LEVEL"), std::nullopt);
	// Only declared settings are suggested, and short names only within one edit.
	EXPECT_EQ(console::internal::SuggestSetting(variables, "made_by_sat"), std::nullopt);
	EXPECT_EQ(console::internal::SuggestSetting(variables, "sv_xostprtt"), std::nullopt);
	EXPECT_EQ(console::internal::NameDistance("sv_lan", "SV_LNA"), 1u);
	EXPECT_EQ(console::internal::NameDistance("abc", ""), 3u);
}

TEST_F(SettingMistakes, ReadOnlySettingAskedForAnotherValueWhileRunningAgainIsNamed)
{
	ConVar<std::string> build(context, "sv_enforceGameBuild", ConVar_ReadOnly | ConVar_ServerInfo, "1604");
	Variables()->silentReadOnly = true;
	RunFile("set sv_enforceGameBuild 1604\nsets sv_enforceGameBuild 2189\n");
	Variables()->silentReadOnly = false;
	EXPECT_EQ(build.GetValue(), "1604");
	EXPECT_EQ(output.Text("cmd"),
	          "^3Warning: server.cfg:2: 'sv_enforceGameBuild' is read only and keeps \"1604\": \"2189\" is not taken. It "
	          "takes a value only from `+set` on the command line or from a `set` in the configuration before the "
	          "server starts.^7\n");
}

// A setting a configuration set before its component declared it takes the
// declared default; the value stays the configured one.
TEST_F(SettingMistakes, SettingMadeBySetTakesTheDeclaredDefault)
{
	Run("set sv_hostname \"My server\"");
	ConVar<std::string> hostName(context, "sv_hostname", ConVar_ServerInfo, "default Quovan");
	EXPECT_EQ(hostName.GetValue(), "My server");
	EXPECT_EQ(hostName.GetHelper()->GetDefaultValueString(), "default Quovan");

	// A second declaration keeps the first one's default.
	ConVar<std::string> again(context, "sv_hostname", ConVar_ServerInfo, "other");
	EXPECT_EQ(again.GetHelper()->GetDefaultValueString(), "default Quovan");
}
}
