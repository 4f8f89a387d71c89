/*
 * Pins how printed text turns into console lines, how the ring of lines, the history and the
 * channel colours behave, and that the full console can be drawn. Most tests print through
 * ZadUrid::Print and compare the channel and text pairs read back from the full console. The
 * consoles outlive each test, so tests that compare lines begin with StartEmpty, and the two
 * history tests end with RunConsoleGameFrame to drain what they typed.
 */
#include "ChannelColour.h"
#include "ConsoleTable.h"
#include "ConsoleWindow.h"
#include "HeadlessImGui.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using conwindow::GetConsoles;
using Line = std::pair<std::string, std::string>;

// The full console's lines.
std::vector<Line> FullConsoleLines()
{
	std::vector<Line> lines;
	auto* console = GetConsoles().full;
	for (size_t i = 0; i < console->GetLineCount(); i++)
	{
		lines.push_back(console->GetLine(i));
	}
	return lines;
}

// Ends any open line and empties every console: the next print first adds
// the empty line with empty channel, then starts its own line.
void StartEmpty()
{
	ZadUrid::Print("", "\n");
	for (auto* console : GetConsoles().InTableOrder())
	{
		console->ClearLog();
	}
}

TEST(WindowConsoleLines, TextWithoutLineFeedContinuesTheLineUnderItsFirstChannel)
{
	StartEmpty();
	ZadUrid::Print("A", "abc");
	ZadUrid::Print("B", "def\n");
	ZadUrid::Print("C", "next");
	// "abc" leaves its line open, so "def" joins it under A although it was printed on B. The line
	// feed closes that line and "next" opens one under C.
	EXPECT_EQ(FullConsoleLines(), (std::vector<Line>{{"", ""}, {"A", "abcdef"}, {"C", "next"}}));
}

TEST(WindowConsoleLines, EachLineFeedAfterACompletedLineAddsAnEmptyLineOfItsChannel)
{
	StartEmpty();
	ZadUrid::Print("A", "one\n");
	ZadUrid::Print("A", "\n\n");
	ZadUrid::Print("B", "x");
	// The feed in "one\n" only closes that line. The two feeds after it add one empty line each,
	// and "x" then starts its own.
	EXPECT_EQ(FullConsoleLines(), (std::vector<Line>{{"", ""}, {"A", "one"}, {"A", ""}, {"A", ""}, {"B", "x"}}));
}

TEST(WindowConsoleLines, NoConsoleChannelNeverArrives)
{
	StartEmpty();
	// Gets the extra empty line of the first print after a clear out of the way, so only the
	// hidden text could still change the count.
	ZadUrid::Print("X", "\n");
	size_t before = GetConsoles().full->GetLineCount();
	ZadUrid::Print("no_console", "hidden\nlines\n");
	EXPECT_EQ(GetConsoles().full->GetLineCount(), before);
}

TEST(WindowConsoleLines, NulBytesAreDropped)
{
	StartEmpty();
	ZadUrid::Print("A", "\n");
	// The explicit length 3 keeps the NUL and the b; built from the literal alone, the string
	// would end after a.
	ZadUrid::Print("A", std::string("a\0b", 3));
	EXPECT_EQ(FullConsoleLines().back(), (Line{"A", "ab"}));
}

TEST(WindowConsoleLines, The2501stLineOverwritesTheOldest)
{
	StartEmpty();
	ZadUrid::Print("A", "\n");
	for (int i = 0; i < 2501; i++)
	{
		ZadUrid::Print("A", "line " + std::to_string(i) + "\n");
	}
	auto* console = GetConsoles().full;
	// 2 + 2501 = 2503 lines meet room for 2500, so three are overwritten. Index 0 is the oldest
	// line still held, not a fixed slot.
	ASSERT_EQ(console->GetLineCount(), conwindow::kConsoleLines);
	// Before them: the empty first line and the empty line of the lone line
	// feed; those and "line 0" made room.
	EXPECT_EQ(console->GetLine(0).second, "line 1");
	EXPECT_EQ(console->GetLine(conwindow::kConsoleLines - 1).second, "line 2500");
}

TEST(WindowConsoleLines, ClearInAnyCaseEmptiesAndTheNextPrintStartsWithAnEmptyLine)
{
	StartEmpty();
	ZadUrid::Print("A", "kept\n");
	GetConsoles().full->ExecCommand("cLeAr");
	// Checked without a game frame in between: clear acts at once and leaves no echo of itself
	// behind.
	EXPECT_EQ(GetConsoles().full->GetLineCount(), 0u);
	ZadUrid::Print("B", "after");
	EXPECT_EQ(FullConsoleLines(), (std::vector<Line>{{"", ""}, {"B", "after"}}));
}

TEST(WindowConsoleLines, HistoryListsTheLastTenEntriesEndingWithItself)
{
	StartEmpty();
	auto* console = GetConsoles().full;
	// Numbering the probes from the current history size keeps their names new; a repeated line
	// would move its old entry instead of adding one.
	size_t before = console->GetHistory().size();
	for (int i = 0; i < 11; i++)
	{
		console->ExecCommand("clear_probe_" + std::to_string(before + i));
	}
	console->ClearLog();
	console->ExecCommand("history");
	int count = static_cast<int>(console->GetHistory().size());
	auto lines = FullConsoleLines();
	// One echo of the typed line plus ten history entries.
	ASSERT_EQ(lines.size(), 11u);
	EXPECT_EQ(lines[0], (Line{"", "> history\n"}));
	char expected[64];
	// Entries are numbered from 0. With 12 entries, the list runs from 2 (count - 10) to 11 (count
	// - 1), the last being the history command itself.
	snprintf(expected, sizeof(expected), "%3d: history\n", count - 1);
	EXPECT_EQ(lines.back(), (Line{"history", expected}));
	snprintf(expected, sizeof(expected), "%3d: ", count - 10);
	EXPECT_TRUE(lines[1].second.starts_with(expected)) << lines[1].second;
	// The typed lines are queued; drop them so no later test runs them.
	RunConsoleGameFrame();
}

TEST(WindowConsoleLines, TheSameLineTwiceKeepsOneHistoryEntryAtTheEnd)
{
	auto* console = GetConsoles().full;
	console->ExecCommand("history_twice");
	console->ExecCommand("something_else");
	console->ExecCommand("HISTORY_twice");
	const auto& history = console->GetHistory();
	EXPECT_EQ(history.back(), "HISTORY_twice");
	// Entries are compared without regard to case. The older spelling is dropped and the newer one
	// goes to the end, behind something_else.
	EXPECT_EQ(std::count_if(history.begin(), history.end(),
	                        [](const std::string& entry) { return strcasecmp(entry.c_str(), "history_twice") == 0; }),
	          1);
	RunConsoleGameFrame();
}

struct ColourCase
{
	const char* channel;
	uint32_t hash;
	conwindow::LabelColour colour;
};

TEST(WindowConsoleLines, ChannelColoursFollowTheChannelHash)
{
	// Each expected colour has 20 as its lowest part and 183 as its highest, so the hash changes
	// only the hue.
	const ColourCase cases[] = {
	    {"cmd", 0xe95fe4d2, {58, 20, 183}},
	    {"resources", 0xa39dca00, {20, 183, 150}},
	    {"svMain", 0x04bc52e3, {183, 20, 159}},
	    // Bytes above 0x7F count as negative.
	    {"\xc3\xa9t\xc3\xa9", 0x7fcb4b35, {164, 183, 20}},
	    {"", 0, {20, 20, 183}},
	};
	for (const ColourCase& c : cases)
	{
		EXPECT_EQ(conwindow::ChannelHash(c.channel), c.hash) << c.channel;
		auto colour = conwindow::ChannelColour(c.channel);
		EXPECT_EQ(colour.red, c.colour.red) << c.channel;
		EXPECT_EQ(colour.green, c.colour.green) << c.channel;
		EXPECT_EQ(colour.blue, c.colour.blue) << c.channel;
	}
}

TEST(WindowConsoleDrawing, FullConsoleDrawsBelowTheMenuBarWithEveryKindOfLine)
{
	StartEmpty();
	ZadUrid::Print("script:x", "a [error] line\n");
	ZadUrid::Print("", "# heading\n");
	ZadUrid::Print("cmd", "\n");
	conwindow::testing::HeadlessImGui gui;
	// The second frame draws with the window state that the first one left in the context.
	for (int frame = 0; frame < 2; frame++)
	{
		gui.Frame([] { conwindow::DrawFullConsole(); });
	}
	ImGuiWindow* window = ImGui::FindWindowByName("##_BigConsole");
	ASSERT_NE(window, nullptr);
	// 1280 is the display width set by HeadlessImGui, so the window spans the whole display.
	EXPECT_EQ(window->Size.x, 1280.0f);
	EXPECT_EQ(window->DC.ChildWindows.Size, 1);
}
}
