/*
 * Stores console lines in three parallel rings, draws them with ImGui and handles the typed input.
 * Lines enter through AddLine, which records the colour each one starts in and then calls the
 * OnAddLog hook while the lock is held. Draw shows the rings and passes an entered line to
 * ExecCommand, which echoes it, records it in the history and either handles it on the spot or
 * queues it. RunCommandQueue later takes queued lines out and executes them, so typing and
 * execution may sit on different threads. The lock has to be recursive, since drawing, completion
 * and clearing add or clear lines while already holding it.
 */
#include "WindowConsoles.h"

#include "ChannelColour.h"
#include "ColourMarkers.h"
#include "ConsoleContextChoice.h"
#include "DeveloperMenu.h"

#include "console/ConsoleCommandManager.h"
#include "se/Security.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <set>
#include <strings.h>

namespace conwindow
{
PellamConsoleBase::PellamConsoleBase() = default;

void PellamConsoleBase::AddLog(const char* channel, const char* format, ...)
{
	// Longer output is cut to 1023 characters and a terminating zero; AddLine itself sets no such
	// limit.
	char message[kInputBytes];
	va_list arguments;
	va_start(arguments, format);
	vsnprintf(message, sizeof(message), format, arguments);
	va_end(arguments);
	AddLine(channel, message);
}

void PellamConsoleBase::AddLine(std::string_view channel, std::string_view message)
{
	std::lock_guard lock(m_lock);
	// Has to be worked out before the pushes, while back() is still the previous line. If that
	// line is "^2" and started in 7, the new one starts in 2.
	uint8_t startColour = m_messages.empty() ? kOwnColour : ColourAfter(m_messages.back(), m_startColours.back());
	m_channels.push_back(std::string(channel));
	m_messages.push_back(std::string(message));
	m_startColours.push_back(startColour);
	OnAddLog(message, channel);
}

void PellamConsoleBase::AppendToNewestLine(std::string_view text)
{
	std::lock_guard lock(m_lock);
	if (m_messages.empty())
	{
		return;
	}
	// The line's start colour stays as it is. Markers in the added text count for the next line,
	// because AddLine reads the whole joined message.
	m_messages.back().append(text);
	OnUpdateLog(static_cast<int>(m_messages.size() - 1));
}

size_t PellamConsoleBase::GetLineCount()
{
	std::lock_guard lock(m_lock);
	return m_messages.size();
}

std::pair<std::string, std::string> PellamConsoleBase::GetLine(size_t index)
{
	// Returns copies made under the lock, so the caller's strings outlive later changes to the
	// ring. An index past the end throws std::out_of_range.
	std::lock_guard lock(m_lock);
	return {m_channels.at(index), m_messages.at(index)};
}

uint8_t PellamConsoleBase::GetLineStartColour(size_t index)
{
	std::lock_guard lock(m_lock);
	return m_startColours.at(index);
}

void PellamConsoleBase::ClearLog()
{
	std::lock_guard lock(m_lock);
	m_messages.clear();
	m_channels.clear();
	m_startColours.clear();
}

// The caller holds m_lock: the references below point into the rings.
void PellamConsoleBase::DrawItem(int index, float alpha, bool lineBox)
{
	const std::string& message = m_messages[index];
	const std::string& channel = m_channels[index];

	if (!channel.empty() && !message.empty())
	{
		LabelColour colour = ChannelColour(channel);
		std::string label = lineBox ? "[" + channel + "]:" : channel;
		ImVec2 labelSize = ImGui::CalcTextSize(label.c_str());
		// Measured without markers, as they are not drawn. With a label 50 wide and text 100 wide
		// the box is 50 + 108 + 8 = 166 wide, and the text, starting at 50 + 16, ends at 166 too.
		float extra = lineBox ? ImGui::CalcTextSize(WithoutColourMarkers(message).c_str()).x + 8.0f : 0.0f;
		int boxAlpha = static_cast<int>(alpha * 255.0f);
		if (lineBox)
		{
			// Makes the box fainter than its text: alpha 1 gives 255, then 204.
			boxAlpha = static_cast<int>(static_cast<float>(boxAlpha & 0xFF) * 0.8f);
		}

		ImVec2 cursor = ImGui::GetCursorScreenPos();
		ImGui::GetWindowDrawList()->AddRectFilled(
		    ImVec2(cursor.x, cursor.y + 1.0f), ImVec2(cursor.x + labelSize.x + extra + 8.0f, cursor.y + labelSize.y - 1.0f),
		    IM_COL32(colour.red, colour.green, colour.blue, boxAlpha & 0xFF), lineBox ? 10.0f : 6.0f);

		float lineStart = ImGui::GetCursorPosX();
		ImGui::SetCursorPosX(lineStart + 4.0f);
		ImGui::TextUnformatted(label.c_str());
		ImGui::SameLine(lineStart + labelSize.x + 16.0f);
	}

	ImVec4 textColour(1.0f, 1.0f, 1.0f, alpha);
	// Tested before the "# " prefix, so a line with both is drawn red.
	if (message.find("[error]") != std::string::npos)
	{
		textColour = ImVec4(1.0f, 0.4f, 0.4f, alpha);
	}
	else if (message.starts_with("# "))
	{
		textColour = ImVec4(1.0f, 0.78f, 0.58f, alpha);
	}
	DrawColouredText(message, m_startColours[index], textColour);
}

void PellamConsoleBase::DrawColouredText(std::string_view message, uint8_t startColour, const ImVec4& ownColour)
{
	// Runs continue one another on a line; a line feed inside the message
	// starts the next piece on a line of its own, as one text item would.
	bool onLine = false;
	for (const ColouredRun& run : SplitColourMarkers(message, startColour))
	{
		ImGui::PushStyleColor(ImGuiCol_Text, MarkerColour(run.colour, ownColour));
		std::string_view rest = run.text;
		for (bool first = true;; first = false)
		{
			size_t lineFeed = rest.find('\n');
			std::string_view piece = rest.substr(0, lineFeed);
			if (!first)
			{
				onLine = false;
			}
			// An empty piece is skipped only when its line already has an item. At the start of a
			// line it is still drawn, so that a blank line keeps its height.
			if (!(onLine && piece.empty()))
			{
				if (onLine)
				{
					ImGui::SameLine(0.0f, 0.0f);
				}
				ImGui::TextUnformatted(piece.data(), piece.data() + piece.size());
				onLine = true;
			}
			if (lineFeed == std::string_view::npos)
			{
				break;
			}
			rest = rest.substr(lineFeed + 1);
		}
		ImGui::PopStyleColor();
	}
}

void KezBigConsole::OnAddLog(std::string_view, std::string_view)
{
	m_scrollToEnd = true;
}

void KezBigConsole::ClearLog()
{
	std::lock_guard lock(m_lock);
	PellamConsoleBase::ClearLog();
	m_scrollToEnd = true;
}

bool KezBigConsole::StartWindow(const char* name, bool* open)
{
	const ImGuiViewport* viewport = ImGui::GetMainViewport();
	const ImVec2 display = ImGui::GetIO().DisplaySize;
	float menuHeight = GetMenuBarHeight();
	ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x, viewport->Pos.y + menuHeight));
	ImGui::SetNextWindowSize(ImVec2(display.x, display.y - menuHeight));
	// Popped in EndWindow. A subclass that overrides one of the pair has to override the other to
	// match, as KezWinConsole does.
	ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
	return ImGui::Begin(name, nullptr,
	                    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
	                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings |
	                        ImGuiWindowFlags_NoBringToFrontOnFocus);
}

void KezBigConsole::EndWindow()
{
	ImGui::End();
	ImGui::PopStyleVar();
}

void KezBigConsole::Draw(const char* name, bool* open)
{
	if (!PreStartWindow())
	{
		return;
	}
	if (!StartWindow(name, open))
	{
		// ImGui wants End after Begin even when Begin returns false, and the style variable has to
		// come off as well.
		EndWindow();
		return;
	}

	// Held to the end of the function, so also while the input callback and ExecCommand run and
	// add lines of their own.
	std::lock_guard lock(m_lock);

	// The negative height leaves one row free below the region for the input.
	ImGui::BeginChild("ScrollingRegion", ImVec2(0, -ImGui::GetFrameHeightWithSpacing()), false, 0);
	ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 1));
	ImGuiListClipper clipper;
	clipper.Begin(static_cast<int>(m_messages.size()));
	while (clipper.Step())
	{
		for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; i++)
		{
			DrawItem(i, 1.0f, false);
		}
	}
	// Scrolls only after a change to the log, so a position the user scrolled to holds while
	// nothing new arrives.
	if (m_scrollToEnd)
	{
		ImGui::SetScrollHereY(0.5f);
		m_scrollToEnd = false;
	}
	ImGui::PopStyleVar();
	ImGui::EndChild();
	ImGui::Separator();

	ImGui::PushItemWidth(ImGui::GetWindowWidth());
	bool refocus = false;
	if (ImGui::InputText(
	        "##_Input", m_input, sizeof(m_input),
	        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCompletion |
	            ImGuiInputTextFlags_CallbackHistory,
	        [](ImGuiInputTextCallbackData* data) { return static_cast<KezBigConsole*>(data->UserData)->OnTextEdit(data); },
	        this))
	{
		std::string line(m_input);
		// For an input of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0: the
		// whole line is erased and nothing runs.
		line.erase(line.find_last_not_of(' ') + 1);
		if (!line.empty())
		{
			ExecCommand(line);
		}
		m_input[0] = '\0';
		refocus = true;
	}
	ImGui::PopItemWidth();

	ImGui::SetItemDefaultFocus();
	if (ImGui::IsWindowAppearing() || refocus)
	{
		ImGui::SetKeyboardFocusHere(-1);
	}

	EndWindow();
}

void KezBigConsole::ExecCommand(const std::string& line)
{
	AddLog("", "> %s\n", line.c_str());
	m_historyPos = -1;

	for (auto it = m_history.rbegin(); it != m_history.rend(); ++it)
	{
		if (strcasecmp(it->c_str(), line.c_str()) == 0)
		{
			// The base() of a reverse iterator points one element further on, so next(it).base()
			// is the element that matched. The loop must end here, as the erase invalidates its
			// iterators.
			m_history.erase(std::next(it).base());
			break;
		}
	}
	m_history.push_back(line);

	if (strcasecmp(line.c_str(), "clear") == 0)
	{
		ClearLog();
		return;
	}
	if (strcasecmp(line.c_str(), "history") == 0)
	{
		int count = static_cast<int>(m_history.size());
		// The line was stored above, so the listing ends with "history" itself. With 12 entries it
		// shows 2 to 11.
		for (int i = std::max(count - 10, 0); i < count; i++)
		{
			AddLog("history", "%3d: %s\n", i, m_history[i].c_str());
		}
		return;
	}
	m_commandQueue.enqueue(line);
}

void KezBigConsole::RunCommandQueue()
{
	std::string line;
	while (m_commandQueue.try_dequeue(line))
	{
		console::Context* context = CurrentConsoleContext();
		se::ScopedPrincipal principal(se::Principal{"system.console"});
		// Each line gets its own context lookup and principal, and the line feed ends the command
		// in the buffer before it is executed.
		context->AddToBuffer(line);
		context->AddToBuffer("\n");
		context->ExecuteBuffer();
	}
}

int KezBigConsole::OnTextEdit(ImGuiInputTextCallbackData* data)
{
	if (data->EventFlag == ImGuiInputTextFlags_CallbackCompletion)
	{
		Complete(data);
	}
	else if (data->EventFlag == ImGuiInputTextFlags_CallbackHistory)
	{
		BrowseHistory(data);
	}
	return 0;
}

namespace
{
std::set<std::string> CompletionCandidates(std::string_view word)
{
	// The set sorts the names and merges those found in both contexts. An empty word matches every
	// name.
	std::set<std::string> candidates;
	auto collect = [&candidates, word](const std::string& name) {
		if (name.size() >= word.size() && strncasecmp(name.c_str(), word.data(), word.size()) == 0)
		{
			candidates.insert(name);
		}
	};
	std::function<void(const std::string&)> visit = collect;
	CurrentConsoleContext()->GetCommandManager()->ForAllCommands(visit);
	console::GetDefaultContext()->GetCommandManager()->ForAllCommands(visit);
	return candidates;
}
}

void KezBigConsole::Complete(ImGuiInputTextCallbackData* data)
{
	const char* wordEnd = data->Buf + data->CursorPos;
	const char* wordStart = wordEnd;
	while (wordStart > data->Buf)
	{
		char c = wordStart[-1];
		if (c == ' ' || c == '\t' || c == ',' || c == ';')
		{
			break;
		}
		wordStart--;
	}
	int wordLength = static_cast<int>(wordEnd - wordStart);
	int wordOffset = static_cast<int>(wordStart - data->Buf);

	// The word ends at the cursor: for "say he" with the cursor at 6 it is "he", offset 4, length
	// 2. It points into the edit buffer, so it must not be read after DeleteChars.
	std::set<std::string> candidates = CompletionCandidates(std::string_view(wordStart, wordLength));
	if (candidates.empty())
	{
		AddLog("", "No match for \"%.*s\"!\n", wordLength, wordStart);
		return;
	}
	if (candidates.size() == 1)
	{
		const std::string& only = *candidates.begin();
		data->DeleteChars(wordOffset, wordLength);
		data->InsertChars(data->CursorPos, only.c_str(), only.c_str() + only.size());
		data->InsertChars(data->CursorPos, " ");
		return;
	}

	// Every candidate already matches the typed word ignoring case, so the comparison starts
	// behind it. With "sv_host" and "sv_max", typing "SV" extends to "sv_", in the spelling of the
	// first candidate.
	const std::string& first = *candidates.begin();
	size_t matchLength = static_cast<size_t>(wordLength);
	for (;;)
	{
		if (matchLength >= first.size())
		{
			break;
		}
		int c = std::toupper(static_cast<unsigned char>(first[matchLength]));
		bool allMatch = std::all_of(candidates.begin(), candidates.end(), [&](const std::string& candidate) {
			return matchLength < candidate.size() &&
			       std::toupper(static_cast<unsigned char>(candidate[matchLength])) == c;
		});
		if (!allMatch)
		{
			break;
		}
		matchLength++;
	}
	if (matchLength > 0)
	{
		data->DeleteChars(wordOffset, wordLength);
		data->InsertChars(data->CursorPos, first.c_str(), first.c_str() + matchLength);
	}
	AddLog("", "Possible matches:\n");
	for (const std::string& candidate : candidates)
	{
		AddLog("", "- %s\n", candidate.c_str());
	}
}

void KezBigConsole::BrowseHistory(ImGuiInputTextCallbackData* data)
{
	const int previous = m_historyPos;
	const int count = static_cast<int>(m_history.size());
	if (data->EventKey == ImGuiKey_UpArrow)
	{
		// -1 means that no entry is being browsed. With three entries Up goes 2, 1, 0 and stays
		// there; Down from 2 returns to -1 and empties the input. With no history Up computes -1
		// again, so the input is left alone.
		if (m_historyPos == -1)
		{
			m_historyPos = count - 1;
		}
		else if (m_historyPos > 0)
		{
			m_historyPos--;
		}
	}
	else if (data->EventKey == ImGuiKey_DownArrow)
	{
		if (m_historyPos != -1 && ++m_historyPos >= count)
		{
			m_historyPos = -1;
		}
	}

	if (previous != m_historyPos)
	{
		const char* text = m_historyPos >= 0 ? m_history[m_historyPos].c_str() : "";
		data->DeleteChars(0, data->BufTextLen);
		data->InsertChars(0, text);
	}
}

bool KezWinConsole::StartWindow(const char* name, bool* open)
{
	// The size applies only while ImGui has none stored for this window; after that the user's own
	// size holds.
	ImGui::SetNextWindowSize(ImVec2(800, 480), ImGuiCond_FirstUseEver);
	return ImGui::Begin(name, open, ImGuiWindowFlags_NoScrollbar);
}

void KezWinConsole::EndWindow()
{
	ImGui::End();
}
}
