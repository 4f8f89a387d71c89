#include "watchdog/LoopWatchdog.h"
#include "watchdog/WatchdogStacks.h"

#include "console/Console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace ky::watchdog
{
namespace
{
// What was printed on "server" since the last Take.
class ServerPrints
{
public:
	ServerPrints()
	{
		static std::once_flag listening;
		std::call_once(listening, [] {
			CoreAddPrintListener([](std::string_view channel, const char* text) {
				if (channel == "server")
				{
					std::lock_guard lock(Mutex());
					Lines().emplace_back(text);
				}
			});
		});
		Take();
	}

	std::vector<std::string> Take()
	{
		std::lock_guard lock(Mutex());
		return std::exchange(Lines(), {});
	}

private:
	static std::mutex& Mutex()
	{
		static std::mutex mutex;
		return mutex;
	}
	static std::vector<std::string>& Lines()
	{
		static std::vector<std::string> lines;
		return lines;
	}
};

class LoopWatchdogTest : public testing::Test
{
protected:
	LoopWatchdog m_watchdog{{
		[this](const std::string& loop) { m_dumps.push_back(loop); },
		[this](const std::string& loop) { m_terminated.push_back(loop); },
	}};
	std::vector<std::string> m_dumps;
	std::vector<std::string> m_terminated;
	ServerPrints m_prints;
};

TEST_F(LoopWatchdogTest, ASilentLoopIsReportedOncePerLevel)
{
	m_watchdog.CheckIn("svSync", 0);
	m_watchdog.Check(45000);
	EXPECT_THAT(m_prints.Take(), IsEmpty());

	m_watchdog.Check(46000);
	EXPECT_THAT(m_prints.Take(), ElementsAre("^1Error: Loop svSync seems hung! (last checkin 46 seconds ago)^7\n",
	                                         "^3Warning: svSync watchdog stack: root^7\n"));
	EXPECT_THAT(m_dumps, ElementsAre("svSync"));

	m_watchdog.Check(60000);
	m_watchdog.Check(90000);
	EXPECT_THAT(m_prints.Take(), IsEmpty());

	m_watchdog.Check(91000);
	EXPECT_THAT(m_prints.Take(), ElementsAre("^1Error: Loop svSync STILL seems hung! (last checkin 91 seconds ago)^7\n",
	                                         "^3Warning: svSync watchdog stack: root^7\n"));
	m_watchdog.Check(200000);
	EXPECT_THAT(m_prints.Take(), IsEmpty());
	EXPECT_THAT(m_dumps, ElementsAre("svSync", "svSync"));
	EXPECT_THAT(m_terminated, IsEmpty());
}

TEST_F(LoopWatchdogTest, ARecoveredLoopIsNotReportedAgainAtALevelItReached)
{
	m_watchdog.CheckIn("svNetwork", 0);
	m_watchdog.Check(50000);
	m_watchdog.CheckIn("svNetwork", 60000);
	m_watchdog.Check(61000);
	m_prints.Take();

	constexpr int64_t kHourLater = 60000 + 3600000;
	m_watchdog.CheckIn("svNetwork", kHourLater);
	m_watchdog.Check(kHourLater + 50000);
	EXPECT_THAT(m_prints.Take(), IsEmpty());
	m_watchdog.Check(kHourLater + 95000);
	EXPECT_THAT(m_prints.Take(), ElementsAre(HasSubstr("STILL seems hung! (last checkin 95 seconds ago)"), testing::_));
	m_watchdog.CheckIn("svNetwork", kHourLater + 96000);
	m_watchdog.Check(kHourLater + 96000 + 100000);
	EXPECT_THAT(m_prints.Take(), IsEmpty());
}

TEST_F(LoopWatchdogTest, FiveMinutesOfSilenceEndTheProcess)
{
	m_watchdog.CheckIn("svMain", 0);
	m_watchdog.CheckIn("default", 299000);
	m_watchdog.Check(300001);
	EXPECT_THAT(m_terminated, ElementsAre("svMain"));
	EXPECT_EQ(m_prints.Take().front(),
	          "^1Error: Loop svMain is hung for over 5 minutes - terminating with a fatal exception.^7\n");
}

TEST_F(LoopWatchdogTest, TheStackNamesTheInnermostActivityFirst)
{
	int main = *StackIndexOfLoop("svMain");
	PushActivityOn(main, "a: tick");
	PushActivityOn(main, "a: event b");
	m_watchdog.CheckIn("svMain", 0);
	m_watchdog.Check(46000);
	EXPECT_THAT(m_prints.Take(), ElementsAre(testing::_, "^3Warning: svMain watchdog stack: a: event b <- a: tick <- root^7\n"));
	PopActivityOn(main);
	EXPECT_EQ(StackText(main), "a: tick <- root");
	PopActivityOn(main);
	PopActivityOn(main);
	EXPECT_EQ(StackText(main), "root");
}

TEST(WatchdogStacks, LoopsMapToTheirStacksWithoutRegardToCase)
{
	struct Case
	{
		const char* name;
		std::optional<int> index;
	};
	for (const Case& test : {Case{"default", 0}, Case{"svMain", 1}, Case{"SVMAIN", 1}, Case{"svNetwork", 2},
	                         Case{"svsync", 3}, Case{"watchdog", std::nullopt}, Case{"", std::nullopt}})
	{
		EXPECT_EQ(StackIndexOfLoop(test.name), test.index) << test.name;
	}
}

TEST(WatchdogStacks, AThreadWithoutALoopChangesNoStack)
{
	PushActivity("nowhere");
	for (int index = 0; index < kWatchedStackCount; ++index)
	{
		EXPECT_EQ(StackText(index), "root");
	}
	PopActivity();
}
}
}
