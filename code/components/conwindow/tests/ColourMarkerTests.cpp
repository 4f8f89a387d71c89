// Colour markers in the window consoles: cut out of the text, drawn as the
// text console's colours, and carried into the lines after them.

#include "ColourMarkers.h"
#include "ConsoleTable.h"
#include "ConsoleWindow.h"
#include "HeadlessImGui.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
using conwindow::GetConsoles;

void StartEmpty()
{
	// Printed before the clearing, so that whatever line it leaves is wiped with the rest. The
	// tests share the consoles behind GetConsoles(), and lines from one would otherwise show up in
	// the next.
	ZadUrid::Print("", "\n");
	for (auto* console : GetConsoles().InTableOrder())
	{
		console->ClearLog();
	}
}

// Every vertex colour and the vertex count of the full console drawn with
// what has been printed.
struct Drawn
{
	std::set<ImU32> colours;
	int vertices = 0;
};

Drawn DrawFullConsole()
{
	conwindow::testing::HeadlessImGui gui;
	Drawn drawn;
	// A scroll requested in one frame takes effect in the next, so the second frame is the one
	// examined.
	for (int frame = 0; frame < 2; frame++)
	{
		gui.Frame([] { conwindow::DrawFullConsole(); });
	}
	ImDrawData* data = ImGui::GetDrawData();
	for (int list = 0; list < data->CmdListsCount; list++)
	{
		for (const ImDrawVert& vertex : data->CmdLists[list]->VtxBuffer)
		{
			drawn.colours.insert(vertex.col);
		}
	}
	drawn.vertices = data->TotalVtxCount;
	return drawn;
}

// Writes each run as "[colour:text]", so that one string comparison checks colours, order and
// empty runs together.
std::string Runs(std::string_view text, uint8_t start = conwindow::kOwnColour)
{
	std::string shown;
	for (const auto& run : conwindow::SplitColourMarkers(text, start))
	{
		shown += "[" + std::to_string(run.colour) + ":" + std::string(run.text) + "]";
	}
	return shown;
}
}

TEST(ColourMarkers, SplitTheTextIntoRunsOfTheirColour)
{
	struct Case
	{
		std::string_view text;
		std::string runs;
	};
	// A caret is a marker only with a digit right behind it. In "^^1x" the first caret is followed
	// by another and stays text, while the second makes the marker. Text that opens with a marker
	// still yields an empty run in the start colour.
	const Case cases[] = {
	    {"plain", "[7:plain]"},
	    {"^1SCRIPT ERROR: boom^7", "[7:][1:SCRIPT ERROR: boom][7:]"},
	    {"^3> f^7 (^5x.lua^7:1)", "[7:][3:> f][7: (][5:x.lua][7::1)]"},
	    {"2^3 = 8", "[7:2][3: = 8]"},
	    {"a ^ b ^x ^", "[7:a ^ b ^x ^]"},
	    {"^^1x", "[7:^][1:x]"},
	    {"^0^9", "[7:][0:][9:]"},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(Runs(c.text), c.runs) << c.text;
	}
	EXPECT_EQ(Runs("rest", 2), "[2:rest]");
	// The last marker decides: 2 is set first, then 1.
	EXPECT_EQ(conwindow::ColourAfter("^2a^1b", 7), 1);
	EXPECT_EQ(conwindow::ColourAfter("no marker", 4), 4);
	EXPECT_EQ(conwindow::WithoutColourMarkers("^1SCRIPT ERROR^7 at ^5x^7"), "SCRIPT ERROR at x");
}

TEST(ColourMarkers, AColourGoesOnIntoTheNextLinesUntilAMarker)
{
	StartEmpty();
	ZadUrid::Print("monitor", "^2\nbanner one\nbanner two\n");
	// Comes from another channel, yet "^7plain" is still recorded as starting in 2, the colour the
	// banner left. Its own marker shows only in the start of "after", which is 7.
	ZadUrid::Print("cmd", "^7plain\nafter\n");
	auto* console = GetConsoles().full;
	std::vector<int> colours;
	for (size_t i = 0; i < console->GetLineCount(); i++)
	{
		colours.push_back(console->GetLineStartColour(i));
	}
	// The empty first line, "^2", the banner's two lines, "^7plain", "after".
	EXPECT_EQ(colours, (std::vector<int>{7, 7, 2, 2, 2, 7})) << console->GetLine(1).second;
}

TEST(ColourMarkers, AreDrawnAsColoursAndNotAsText)
{
	StartEmpty();
	ZadUrid::Print("", "red white\n");
	Drawn plain = DrawFullConsole();

	StartEmpty();
	ZadUrid::Print("", "^1red^7 white\n");
	Drawn marked = DrawFullConsole();

	const ImU32 brightRed = ImGui::ColorConvertFloat4ToU32(conwindow::MarkerColour(1, ImVec4(1, 1, 1, 1)));
	// Shows that nothing else in the window uses this red, so finding it in the marked drawing can
	// only come from the marker.
	EXPECT_EQ(plain.colours.count(brightRed), 0u);
	EXPECT_EQ(marked.colours.count(brightRed), 1u);
	// ImGui draws a visible character with four vertices, so "^1" and "^7" shown as text would add
	// 16.
	EXPECT_EQ(marked.vertices, plain.vertices) << "the markers' four characters are not drawn";
	EXPECT_EQ(conwindow::MarkerColour(7, ImVec4(1, 0.4f, 0.4f, 0.5f)).y, 0.4f) << "^7 is the line's own colour";
	EXPECT_EQ(conwindow::MarkerColour(1, ImVec4(1, 1, 1, 0.5f)).w, 0.5f) << "a marker keeps the line's alpha";
}
