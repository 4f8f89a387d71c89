/*
 * Checks which channels the mini console lets through, how it follows a changed pattern, that its
 * line times stay bounded, and how a line fades with age. Patterns become a regex that must match
 * the whole channel name, and the live filter is driven through con_miniconChannels.
 */
#include "ConsoleTable.h"
#include "ConsoleWindow.h"
#include "MiniConsole.h"

#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <gtest/gtest.h>

namespace
{
struct PatternCase
{
	const char* pattern;
	const char* channel;
	bool passes;
};

TEST(MiniConsoleFilter, PatternsMatchWholeChannelNamesIgnoringCase)
{
	// The parts of "script:* +net" are alternatives, each matched whole: net passes, netx does
	// not. Of the signs tried here, ?, ., ( and [ stand for themselves.
	const PatternCase cases[] = {
	    {"minicon:*", "minicon:chat", true},
	    {"minicon:*", "Minicon:Chat", true},
	    {"minicon:*", "script:minicon:x", false},
	    {"?", "?", true},
	    {"?", "a", false},
	    {".", ".", true},
	    {".", "x", false},
	    {"*", "anything at all", true},
	    {"*", "", true},
	    {"script:* +net", "net", true},
	    {"script:* +net", "script:a", true},
	    {"script:* +net", "", true},
	    {"script:* +net", "netx", false},
	    {"a(b)", "a(b)", true},
	    {"[x]", "[x]", true},
	    {"[x]", "x", false},
	};
	for (const PatternCase& c : cases)
	{
		auto filter = conwindow::BuildChannelFilter(c.pattern);
		ASSERT_TRUE(filter.has_value()) << c.pattern;
		EXPECT_EQ(std::regex_match(c.channel, *filter), c.passes) << c.pattern << " / " << c.channel;
	}
}

TEST(MiniConsoleFilter, ANewPatternTakesEffectAtTheNextPrintedLine)
{
	auto* mini = conwindow::GetConsoles().mini;
	auto entry = console::GetDefaultContext()->GetVariableManager()->FindEntryRaw("con_miniconChannels");
	ASSERT_TRUE(entry);
	EXPECT_EQ(entry->GetValueString(), "minicon:*");
	EXPECT_FALSE(mini->FilterLog("game"));
	entry->SetValueString("game");
	EXPECT_TRUE(mini->FilterLog("game"));
	EXPECT_FALSE(mini->FilterLog("minicon:x"));
	// The variable outlives this test, and the next one prints to minicon:test, which needs the
	// default pattern.
	entry->SetValueString("minicon:*");
}

TEST(MiniConsoleFilter, LineTimesStayWithinTheRingsLines)
{
	auto* mini = conwindow::GetConsoles().mini;
	for (size_t i = 0; i < conwindow::kConsoleLines + 10; i++)
	{
		ZadUrid::Print("minicon:test", "line\n");
	}
	EXPECT_EQ(mini->GetLineCount(), conwindow::kConsoleLines);
	EXPECT_EQ(mini->GetLineTimeCount(), conwindow::kConsoleLines);
}

TEST(MiniConsoleFilter, LinesFadeInAndOut)
{
	EXPECT_FLOAT_EQ(conwindow::MiniConsoleLineAlpha(0), 0.0f);
	// The points fit a ramp of 100 at either end of a span of 10000: 50 / 100 = 0.5 and (10000 -
	// 9950) / 100 = 0.5.
	EXPECT_FLOAT_EQ(conwindow::MiniConsoleLineAlpha(50), 0.5f);
	EXPECT_FLOAT_EQ(conwindow::MiniConsoleLineAlpha(5000), 1.0f);
	EXPECT_FLOAT_EQ(conwindow::MiniConsoleLineAlpha(9950), 0.5f);
}
}
