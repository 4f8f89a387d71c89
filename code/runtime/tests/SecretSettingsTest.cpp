// Secret settings: which names are secret, where a console text gives one a
// value (in every form the console takes), and that the console itself
// never prints a value it holds: not through `vstr`, not in a warning, not
// when an executed file's line is no command.

#include "ConsoleTestSupport.h"

#include "console/ConVar.h"
#include "console/SecretSettings.h"
#include "console/SecretValues.h"

#include <string>
#include <utility>

namespace
{
using console_test::ConsoleTest;

struct NameCase
{
	const char* name;
	bool secret;
	bool serverSecret;
};

TEST(SecretSettings, NamesThatHoldASecret)
{
	const NameCase cases[] = {
		{"rcon_password", true, true},
		{"RCON_PASSWORD", true, true},
		{"sv_secret", true, true},
		{"sv_licenseKey", true, true},
		{"sv_webstoreSecret", true, true},
		{"mumble_adminPass", true, true},
		{"MUMBLE_ADMINPASS", true, true},
		{"sv_playerListToken", true, true},
		// Named as secrets: the scripts that are given them still read them.
		{"mysql_connection_string", true, false},
		{"discord_bot_TOKEN", true, false},
		{"my_LicenseKey", true, false},
		{"smtp_password2", true, false},
		{"api_secret_v2", true, false},
		{"sv_hostname", false, false},
		{"sv_httpHandlerConnectionTimeoutSeconds", false, false},
		{"net_tcpConnLimit", false, false},
		{"mumble_adminPassword_hint", true, false},
		// One typing mistake from a server's secret: the value is the secret
		// the line meant to set (the console warns of the name).
		{"rcon_pasword", true, false},
		{"sv_webstoreSecert", true, false},
		{"SV_LICENSKEY", true, false},
		{"mumble_adminPas", true, false},
		{"sv_secrte", true, false},
		{"sv_secure", false, false},
		{"mumble_adminPort", false, false},
		{"pass", false, false},
		{"", false, false},
	};
	for (const NameCase& c : cases)
	{
		EXPECT_EQ(console::IsSecretSetting(c.name), c.secret) << c.name;
		EXPECT_EQ(console::IsServerSecret(c.name), c.serverSecret) << c.name;
	}
	EXPECT_EQ(console::ShownSettingValue("my_token", "abc"), "********");
	EXPECT_EQ(console::ShownSettingValue("my_token", ""), "");
	EXPECT_EQ(console::ShownSettingValue("sv_hostname", "abc"), "abc");
}

// A value is secret too when running it (`vstr NAME`) would give a secret a
// value; `server` when the secret is one of the server's own.
struct ValueCase
{
	const char* value;
	bool secret;
	bool server;
};

TEST(SecretSettings, ValuesThatWouldSetASecret)
{
	const ValueCase cases[] = {
		{"set rcon_password pw", true, true},
		{"SETA \"sv_secret\" \"two words\"", true, true},
		{"say hi; rcon_password pw", true, true},
		{"wait 1; sv_licenseKey k", true, true},
		{"seta [\"x2\",\"set rcon_password pw\"]", true, true},
		{"set x2 \"set y rcon_password\"", false, false},
		{"set x2 \"sv_secret pw\"", true, true},
		{"setr discord_bot_token t", true, false},
		{"toggle rcon_password a b", true, true},
		{"set rcon_pasword pw", true, false},
		{"set sv_hostname rcon_password", false, false},
		{"rcon_password", false, false},
		{"vstr rcon_password", false, false},
		{"say rcon_password pw", false, false},
		{"my_api_token abc", true, false},
		{"discordBotToken abc", true, false},
		// Texts such as a server's name are no bare setting.
		{"Secrets test", false, false},
		{"Password: ask on discord", false, false},
		{"Secret Base RP | discord.gg/x", false, false},
		{"// set rcon_password pw", false, false},
		{"", false, false},
		{"seta [\"a\",\"seta [\\\"b\\\",\\\"sv_secret pw\\\"]\"]", true, true},
	};
	for (const ValueCase& c : cases)
	{
		EXPECT_EQ(console::GivesASecretAValue(c.value), c.secret) << c.value;
		EXPECT_EQ(console::GivesAServerSecretAValue(c.value), c.server) << c.value;
		EXPECT_EQ(console::ShownSettingValue("vstr_me", c.value) == "********", c.secret) << c.value;
	}

	// A value inside a value, eight deep, each a `seta` pair of the next.
	std::string value = "sv_secret pw";
	for (int depth = 1; depth <= 8; ++depth)
	{
		std::string quoted;
		for (char c : value)
		{
			quoted += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
		}
		value = "seta [\"a\",\"" + quoted + "\"]";
		EXPECT_TRUE(console::GivesAServerSecretAValue(value)) << depth << ": " << value;
	}
}

// Each text as it reads with every secret value replaced by "#".
TEST(SecretValues, EveryFormThatSetsASecretIsFound)
{
	const std::pair<std::string, std::string> cases[] = {
		{"set rcon_password \"two words here\"", "set rcon_password #"},
		{"set rcon_pasword hunter2", "set rcon_pasword #"},
		{"sv_secret NewTicketSecret99", "sv_secret #"},
		{"  SETA   \"sv_licenseKey\"   abc123  ", "  SETA   \"sv_licenseKey\"   #  "},
		{"sets rcon_password x", "sets rcon_password #"},
		{"setr my_api_token x", "setr my_api_token #"},
		{"seta [\"mumble_adminPass\",\"p w\"]", "seta #"},
		{"seta [\"sv_hostname\",\"p w\"]", "seta [\"sv_hostname\",\"p w\"]"},
		{"toggle rcon_password one two", "toggle rcon_password #"},
		{"set RCON_PASSWORD a b c", "set RCON_PASSWORD #"},
		{"rcon_password {\"a\": \"b c\"}", "rcon_password #"},
		{"set sv_hostname \"x\"; set rcon_password y;say hi", "set sv_hostname \"x\"; set rcon_password #;say hi"},
		{"set db_connection_string \"Server=x;Pwd=y\"", "set db_connection_string #"},
		{"wait 10; rcon_password z", "wait 10; rcon_password #"},
		{"set rcon_password \"unterminated", "set rcon_password #"},
		{"set rcon_password a // the old one", "set rcon_password # // the old one"},
		{"set rcon_password a\r\nset sv_secret b\n", "set rcon_password #\r\nset sv_secret #\n"},
		{"set a 1\n# set rcon_password in a comment\n// sv_secret x\n",
		 "set a 1\n# set rcon_password in a comment\n// sv_secret x\n"},
		{"set rcon_password", "set rcon_password"},
		{"rcon_password", "rcon_password"},
		{"reset rcon_password x", "reset rcon_password x"},
		{"set sv_hostname rcon_password", "set sv_hostname rcon_password"},
		{"say rcon_password hunter2", "say rcon_password hunter2"},
		{"", ""},
		{";;;\n\n", ";;;\n\n"},
		// The console runs nothing of a command that is not UTF-8.
		{"set rcon_password \xff", "set rcon_password \xff"},
		// A value that sets a secret once `vstr` runs it is hidden whole.
		{"set x \"set rcon_password pw\"", "set x #"},
		{"seta x \"rcon_password pw\"; vstr x", "seta x #; vstr x"},
		{"x \"sv_secret pw\"", "x #"},
		{"say \"set rcon_password pw\"", "say #"},
		{"seta [\"x\",\"set y \\\"rcon_password pw\\\"\"]", "seta #"},
		{"toggle x \"set sv_secret a\" b", "toggle x #"},
		{"set x \"set sv_hostname pw\"", "set x \"set sv_hostname pw\""},
		{"set x \"echo rcon_password pw\"", "set x \"echo rcon_password pw\""},
	};
	for (const auto& [text, hidden] : cases)
	{
		EXPECT_EQ(console::HideSecretValues(text, "#"), hidden) << text;
	}
}

TEST(SecretValues, NamesAndPlacesAreThoseOfTheText)
{
	std::string text = "set a 1\nseta [\"sv_secret\",\"x\"]\nsv_licenseKey \"k k\"\n";
	auto values = console::FindSecretValues(text);
	ASSERT_EQ(values.size(), 2u);
	EXPECT_EQ(values[0].name, "sv_secret");
	EXPECT_EQ(text.substr(values[0].offset, values[0].length), "[\"sv_secret\",\"x\"]");
	EXPECT_EQ(values[1].name, "sv_licenseKey");
	EXPECT_EQ(text.substr(values[1].offset, values[1].length), "\"k k\"");
}

class SecretConsole : public ConsoleTest
{
};

TEST_F(SecretConsole, VstrDoesNotRunASecret)
{
	ConVar<std::string> secret(context, "sv_webstoreSecret", ConVar_None, "");
	ConVar<std::string> plain(context, "greeting", ConVar_None, "");
	Run("sv_webstoreSecret hunter2isnotacommand");
	Run("greeting nosuchgreeting");
	Run("vstr sv_webstoreSecret");
	Run("vstr greeting");
	// What vstr queued runs at the buffer's next run.
	context->ExecuteBuffer();

	std::string text = output.Text();
	EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
	EXPECT_NE(text.find("sv_webstoreSecret holds a secret: vstr does not run it as commands."), std::string::npos)
		<< text;
	EXPECT_NE(text.find("No such command nosuchgreeting."), std::string::npos) << text;
}

TEST_F(SecretConsole, WarningsAboutASecretDoNotRepeatItsValue)
{
	ConVar<int> pin(context, "door_secret_pin", ConVar_None, 1234);
	ConVar<std::string> fallback(context, "app_token", ConVar_None, "built-in-default");
	ConVar<std::string> readOnly(context, "sv_licenseKey", ConVar_ReadOnly, "");
	readOnly.GetHelper()->SetValue("licence-value");
	Run("set door_secret_pin 99xx");
	Run("set door_secret_pin notanumber");
	Run("app_token");
	context->GetVariableManager()->silentReadOnly = true;
	Run("set sv_licenseKey another-licence");

	std::string text = output.Text();
	for (const char* value : {"1234", "99xx", "notanumber", "built-in-default", "licence-value", "another-licence"})
	{
		EXPECT_EQ(text.find(value), std::string::npos) << value << " in " << text;
	}
	EXPECT_NE(text.find("door_secret_pin takes a value of type int: \"********\" is read as \"********\""),
	          std::string::npos)
		<< text;
	EXPECT_NE(text.find("default: \"********\""), std::string::npos) << text;
	EXPECT_NE(text.find("'sv_licenseKey' is read only and keeps \"********\""), std::string::npos) << text;
}

// Lines of an executed file that are not commands, each with the report
// that names it, and what of the line must never be printed.
TEST_F(SecretConsole, AFileLineThatIsNoCommandIsNamedByItsPlace)
{
	const char* kNotShown = "cfg:1: No such command (the line is not shown: an executed file may hold anything).\n";
	struct LineCase
	{
		const char* line;
		const char* report;
		const char* neverShown;
	};
	const LineCase cases[] = {
		{"sv_maxClient 10", "cfg:1: No such command sv_maxClient.\n", nullptr},
		{"root:x:0:0:root:/root:/bin/bash",
		 kNotShown, "root:x"},
		{"DB_PASSWORD=hunter2",
		 kNotShown, "hunter2"},
		{"MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7VJTUt9Us8cKj",
		 kNotShown, "MIIEvQ"},
		{"sk_live_51HxYzSecretToken", kNotShown, "sk_live"},
		{"sv_httpHandlerConnectionTimeoutSeconds_typo 5",
		 "cfg:1: No such command sv_httpHandlerConnectionTimeoutSeconds_typo.\n", nullptr},
		{"pass=hunter2 \"an unterminated quote",
		 "cfg:1: A closing double quote is missing in this line.", "hunter2"},
	};
	for (const LineCase& c : cases)
	{
		output.Clear();
		context->AddFileToBuffer(std::string(c.line) + "\n", "cfg");
		context->ExecuteBuffer();
		std::string text = output.Text();
		EXPECT_NE(text.find(c.report), std::string::npos) << c.line << ": " << text;
		if (c.neverShown)
		{
			EXPECT_EQ(text.find(c.neverShown), std::string::npos) << c.line << ": " << text;
		}
	}

	// Typed, the word is what the operator typed and is said as it is.
	output.Clear();
	Run("root:x:0:0");
	EXPECT_NE(output.Text().find("No such command root:x:0:0."), std::string::npos) << output.Text();
}

TEST_F(SecretConsole, AnOpenQuoteIsReportedWithTheSecretHidden)
{
	ConVar<std::string> password(context, "rcon_password", ConVar_None, "");
	context->AddFileToBuffer("set rcon_password \"hunter2 and more\n", "server.cfg");
	context->ExecuteBuffer();
	Run("rcon_password \"typed secret");

	std::string text = output.Text();
	EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
	EXPECT_EQ(text.find("typed secret"), std::string::npos) << text;
	EXPECT_NE(text.find("server.cfg:1: A closing double quote is missing in: set rcon_password ********"),
	          std::string::npos)
		<< text;
	EXPECT_NE(text.find("A closing double quote is missing in: rcon_password ********"), std::string::npos) << text;
}

TEST_F(SecretConsole, AKeyOrCertificateIsNotRun)
{
	ConVar<std::string> password(context, "rcon_password", ConVar_None, "");
	for (const char* text : {"-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\nrcon_password x\n"
	                         "-----END PRIVATE KEY-----\n",
	                         "Bag Attributes\r\n-----BEGIN CERTIFICATE-----\r\nrcon_password x\r\n"})
	{
		output.Clear();
		context->AddFileToBuffer(text, "server-tls.key");
		context->ExecuteBuffer();
		std::string printed = output.Text();
		EXPECT_NE(printed.find("server-tls.key holds a key or a certificate, not commands: nothing of it runs."),
		          std::string::npos)
			<< printed;
		EXPECT_EQ(printed.find("MIIE"), std::string::npos) << printed;
		EXPECT_EQ(printed.find("Bag"), std::string::npos) << printed;
		EXPECT_EQ(password.GetValue(), "");
	}
}
}
