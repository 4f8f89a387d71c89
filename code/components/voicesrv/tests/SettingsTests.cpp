// Built-in settings and the log gate.

#include "VoiceTestSupport.h"

#include "VoiceLog.h"

namespace ky
{
namespace
{
TEST(VoiceSettings, UserLimitFollowsThePlayerLimit)
{
	struct Case
	{
		std::optional<std::string> maxClients;
		int32_t users;
	};
	// Twice the player limit, capped at 2048: 1023 gives 2046, and from 1024 on the cap holds. An
	// unset limit gives 1024, a text that is no number gives 0.
	const Case cases[] = {
		{"48", 96}, {"1023", 2046}, {"1024", 2048}, {"5000", 2048}, {std::nullopt, 1024}, {"many", 0},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(VoiceSettings::MaxVoiceUsersFor(c.maxClients), c.users) << c.maxClients.value_or("(none)");
	}
}

TEST(VoiceSettings, BuiltInValues)
{
	EXPECT_EQ(TestVoiceSettings().GetInt(kConfMaxBandwidth), 144000);
	EXPECT_EQ(TestVoiceSettings().GetText(kConfWelcomeText), "Welcome to Brantle!");
	EXPECT_EQ(TestVoiceSettings().GetText(kConfServerPassword), "");
	// No value at all, which differs from the server password above: that one is set, but empty.
	EXPECT_EQ(TestVoiceSettings().GetText(kConfBanFile), std::nullopt);
	EXPECT_FALSE(TestVoiceSettings().GetBool(kConfAllowTextMessages));
	EXPECT_TRUE(TestVoiceSettings().GetBool(kConfAllowBan));
	EXPECT_EQ(TestVoiceSettings().GetInt(kConfOpusThreshold), 100);
	SetVoiceVariable("mumble_adminPass", "changed");
	EXPECT_EQ(TestVoiceSettings().GetText(kConfAdminPassword), "changed");
	// The variable belongs to the whole process, and plain TESTs do not run the fixture's SetUp
	// that resets it.
	SetVoiceVariable("mumble_adminPass", "");
}

TEST(VoiceSettings, UnknownKeyIsAProgrammingError)
{
	// The key exists, but as a text, so asking for it as a number must fail. EXPECT_DEATH runs the
	// call in a child process, and this one goes on.
	EXPECT_DEATH(TestVoiceSettings().GetInt(kConfWelcomeText), "");
}

TEST(VoiceLog, LevelGatesEachKind)
{
	struct Case
	{
		int32_t logLevel;
		bool warn, info, debug;
	};
	const Case cases[] = {
		{-1, false, false, false}, {0, false, false, false}, {1, true, false, false},
		{2, true, true, false},    {3, true, true, true},
	};
	for (const auto& c : cases)
	{
		// A line held back is an empty optional, which equals no text, so one comparison checks
		// both the gate and the wording.
		EXPECT_EQ(FormatVoiceLogLine(c.logLevel, VoiceLogLevel::Warn, nullptr, "w") == "WARN: w", c.warn) << c.logLevel;
		EXPECT_EQ(FormatVoiceLogLine(c.logLevel, VoiceLogLevel::Info, nullptr, "i") == "INFO: i", c.info) << c.logLevel;
		EXPECT_EQ(FormatVoiceLogLine(c.logLevel, VoiceLogLevel::Debug, nullptr, "d") == "DEBUG: d", c.debug)
		    << c.logLevel;
		// Plain lines carry no prefix and pass from level 2, like Info.
		EXPECT_EQ(FormatVoiceLogLine(c.logLevel, VoiceLogLevel::Plain, nullptr, "p") == "p", c.info) << c.logLevel;
	}
}

class VoiceLogLines : public VoiceTest
{
protected:
	// Whom the named client's lines are about.
	const VoiceLogSubject* SubjectOf(const std::string& name)
	{
		// Kept in a member because the formatter takes a pointer, which the next call for another
		// client would overwrite.
		m_subject = ClientOf(name)->LogSubject();
		return &m_subject;
	}

	VoiceLogSubject m_subject;
};

TEST_F(VoiceLogLines, LineIsCutAt253WithTheClientSuffix)
{
	auto stream = Join("named");
	auto line = FormatVoiceLogLine(3, VoiceLogLevel::Info, SubjectOf("named"), "short");
	EXPECT_EQ(line, "INFO: short - [1] named@127.0.0.1:50000:50000");
	line = FormatVoiceLogLine(3, VoiceLogLevel::Info, SubjectOf("named"), std::string(300, 'x'));
	ASSERT_TRUE(line);
	EXPECT_EQ(line->size(), kVoiceLogLineLength);
	// "INFO: " and 240 letters make 246 characters, which leaves 7 of the 253 for the suffix: it
	// is cut right after " - [1] ". With 300 letters nothing of it remained.
	line = FormatVoiceLogLine(3, VoiceLogLevel::Info, SubjectOf("named"), std::string(240, 'x'));
	EXPECT_EQ(line->size(), kVoiceLogLineLength);
	EXPECT_EQ(line->substr(246), " - [1] ");
}

TEST_F(VoiceLogLines, WrittenOnTheVoiceChannelOnlyAtTheirLevel)
{
	VoiceLogCapture log;
	SetVoiceVariable("mumble_logLevel", "0");
	VOICE_LOG_WARN("quiet %d", 0);
	SetVoiceVariable("mumble_logLevel", "1");
	VOICE_LOG_WARN("warned %d", 1);
	VOICE_LOG_INFO("not informed");
	SetVoiceVariable("mumble_logLevel", "3");
	VOICE_LOG_DEBUG("debugged %s", "yes");
	// The level is read anew at each call, so two of the four lines get through. Printed lines end
	// in a newline, which FormatVoiceLogLine does not add.
	EXPECT_EQ(log.Lines(), std::vector<std::string>({"WARN: warned 1\n", "DEBUG: debugged yes\n"}));
}
}
}
