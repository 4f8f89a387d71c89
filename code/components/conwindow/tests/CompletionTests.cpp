/*
 * Drives the full console's input callback and its queue of typed lines without a window. Each
 * completion or history case builds an ImGui callback record over its own buffer, hands it to
 * OnTextEdit and compares the buffer afterwards; candidate lists and messages are read back from
 * the console's lines. The fixture supplies a headless ImGui context and three commands to
 * complete. Consoles and their history outlive a test, so expectations rest on what the test
 * itself has just added.
 */
#include "ConsoleTable.h"
#include "ConsoleWindow.h"
#include "HeadlessImGui.h"

#include "console/ConsoleCommand.h"
#include "console/ConsoleContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
using conwindow::GetConsoles;

// One edit of the input line as the text input would hand it to the
// callback.
struct InputEdit
{
	char buffer[conwindow::kInputBytes] = {};
	ImGuiInputTextCallbackData data;

	// Text and its terminator must fit in kInputBytes. The cursor starts at the end with nothing
	// selected, so completion works on the last word.
	InputEdit(const std::string& text, ImGuiInputTextFlags event, ImGuiKey key = 0)
	{
		std::strcpy(buffer, text.c_str());
		data.EventFlag = event;
		data.EventKey = key;
		data.Buf = buffer;
		data.BufTextLen = static_cast<int>(text.size());
		data.BufSize = sizeof(buffer);
		data.CursorPos = data.BufTextLen;
		data.SelectionStart = data.SelectionEnd = data.CursorPos;
	}

	std::string Run()
	{
		// The callback edits through data.Buf, which points at buffer, so the result is read from
		// there.
		GetConsoles().full->OnTextEdit(&data);
		return buffer;
	}
};

std::string Complete(const std::string& text)
{
	return InputEdit(text, ImGuiInputTextFlags_CallbackCompletion).Run();
}

class Completion : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The callback inserts text through ImGui's helpers.
		m_gui = std::make_unique<conwindow::testing::HeadlessImGui>();
		auto* commands = console::GetDefaultContext()->GetCommandManager();
		m_commands.push_back(std::make_unique<ConsoleCommand>(commands, "zqa_alpha", [] {}));
		m_commands.push_back(std::make_unique<ConsoleCommand>(commands, "zqa_alphabet", [] {}));
		m_commands.push_back(std::make_unique<ConsoleCommand>(commands, "zqb_single", [] {}));
		// Ends a line that an earlier test left open, so that line counts start from 0 after the
		// clear.
		ZadUrid::Print("", "\n");
		GetConsoles().full->ClearLog();
	}

	std::string LastLine()
	{
		auto* console = GetConsoles().full;
		return console->GetLine(console->GetLineCount() - 1).second;
	}

	std::unique_ptr<conwindow::testing::HeadlessImGui> m_gui;
	std::vector<std::unique_ptr<ConsoleCommand>> m_commands;
};

TEST_F(Completion, OneCandidateReplacesTheWordAndAddsABlank)
{
	EXPECT_EQ(Complete("set zqb_s"), "set zqb_single ");
}

TEST_F(Completion, SeveralCandidatesExtendToTheirCommonPrefixIgnoringCaseAndAreListed)
{
	// Both zqa_alpha and zqa_alphabet match. Their shared prefix is zqa_alpha, taken in the
	// candidates' case and without a blank, as the word is not settled yet.
	EXPECT_EQ(Complete("ZQA"), "zqa_alpha");
	auto* console = GetConsoles().full;
	ASSERT_EQ(console->GetLineCount(), 3u);
	EXPECT_EQ(console->GetLine(0).second, "Possible matches:\n");
	EXPECT_EQ(console->GetLine(1).second, "- zqa_alpha\n");
	EXPECT_EQ(console->GetLine(2).second, "- zqa_alphabet\n");
}

TEST_F(Completion, TheWordStartsAfterASemicolonOrComma)
{
	EXPECT_EQ(Complete("a;zqb_"), "a;zqb_single ");
	EXPECT_EQ(Complete("a,zqb_"), "a,zqb_single ");
}

TEST_F(Completion, NoCandidateSaysSo)
{
	EXPECT_EQ(Complete("echo zqzz_nothing"), "echo zqzz_nothing");
	EXPECT_EQ(LastLine(), "No match for \"zqzz_nothing\"!\n");
}

TEST_F(Completion, HistoryKeysBrowseAndDownPastTheNewestEmptiesTheInput)
{
	auto* console = GetConsoles().full;
	// Up changes nothing without history of its own; here history exists
	// from other tests, so browse relative to the newest entries.
	console->ExecCommand("zq_first");
	console->ExecCommand("zq_second");
	// The browse position lives in the console: each InputEdit is new, yet the second Up goes on
	// from the first.
	EXPECT_EQ(InputEdit("typed", ImGuiInputTextFlags_CallbackHistory, ImGuiKey_UpArrow).Run(), "zq_second");
	EXPECT_EQ(InputEdit("", ImGuiInputTextFlags_CallbackHistory, ImGuiKey_UpArrow).Run(), "zq_first");
	EXPECT_EQ(InputEdit("", ImGuiInputTextFlags_CallbackHistory, ImGuiKey_DownArrow).Run(), "zq_second");
	EXPECT_EQ(InputEdit("zq_second", ImGuiInputTextFlags_CallbackHistory, ImGuiKey_DownArrow).Run(), "");
	// Not browsing: Down leaves the input alone.
	EXPECT_EQ(InputEdit("kept", ImGuiInputTextFlags_CallbackHistory, ImGuiKey_DownArrow).Run(), "kept");
	// Runs the two queued lines now, so they do not run in a later test's frame.
	RunConsoleGameFrame();
}

TEST_F(Completion, TypedLinesRunOnTheCallerOfRunConsoleGameFrameAsTheConsolePrincipal)
{
	int runs = 0;
	std::string argument;
	ConsoleCommand probe(console::GetDefaultContext()->GetCommandManager(), "zq_probe",
	                     [&](const std::string& value) {
		                     runs++;
		                     argument = value;
	                     });
	GetConsoles().full->ExecCommand("zq_probe \"a b\"");
	// ExecCommand only queues the line; the command runs inside RunConsoleGameFrame, and the
	// second frame finds nothing left to run.
	EXPECT_EQ(runs, 0);
	RunConsoleGameFrame();
	EXPECT_EQ(runs, 1);
	EXPECT_EQ(argument, "a b");
	RunConsoleGameFrame();
	EXPECT_EQ(runs, 1);
}
}
