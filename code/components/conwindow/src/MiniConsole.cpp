/*
 * Keeps the recent log lines of chosen channels and draws them as a transparent overlay that fades
 * with age. FilterLog tells by channel whether a line belongs here; the base class calls OnAddLog
 * and OnUpdateLog under its lock, and these stamp the line's time in m_lineTimes. Draw lets
 * ExpireLines drop what is too old, then turns each remaining age into an alpha. Times and rings
 * share one index, so code that removes a line has to remove its time as well.
 */
#include "MiniConsole.h"

#include "ConsoleHostFonts.h"

#include "console/ChannelPattern.h"

#include <imgui.h>

#include <chrono>

namespace conwindow
{
namespace
{
constexpr const char* kDefaultPattern = "minicon:*";
constexpr int64_t kLineLifeMs = 10000;
constexpr size_t kShownLines = 15;

int64_t SteadyMilliseconds()
{
	using namespace std::chrono;
	return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}

std::optional<std::regex> BuildChannelFilter(const std::string& pattern)
{
	try
	{
		return std::regex(console::ChannelPatternExpression(pattern), std::regex::ECMAScript | std::regex::icase);
	}
	catch (const std::regex_error&)
	{
		return std::nullopt;
	}
}

// Fades in over the first 100 ms and out over the last 100: age 50 gives 0.5, 5000 gives 1, 9950
// gives (10000 - 9950) / 100 = 0.5. Ages above 10000 would come out negative, which is why Draw
// expires lines first.
float MiniConsoleLineAlpha(int64_t ageMs)
{
	if (ageMs < 100)
	{
		return static_cast<float>(ageMs) / 100.0f;
	}
	if (ageMs > kLineLifeMs - 100)
	{
		return static_cast<float>(kLineLifeMs - ageMs) / 100.0f;
	}
	return 1.0f;
}

MiniConsole::MiniConsole()
{
	m_variable = std::make_unique<ConVar<std::string>>(console::GetDefaultContext(), "con_miniconChannels",
	                                                   ConVar_Archive | ConVar_UserPref, std::string(kDefaultPattern));
	m_filterText = m_variable->GetValue();
	if (auto filter = BuildChannelFilter(m_filterText))
	{
		m_filter = std::move(*filter);
	}
	else
	{
		// A saved pattern that does not compile is replaced in the variable too, so that FilterLog
		// finds both texts equal and does not try the bad one again.
		m_filterText = kDefaultPattern;
		m_filter = *BuildChannelFilter(kDefaultPattern);
		m_variable->GetHelper()->SetValueString(kDefaultPattern);
	}
}

bool MiniConsole::FilterLog(const std::string& channel)
{
	std::lock_guard lock(m_lock);
	std::string pattern = m_variable->GetValue();
	if (pattern != m_filterText)
	{
		if (auto filter = BuildChannelFilter(pattern))
		{
			m_filter = std::move(*filter);
			m_filterText = pattern;
		}
		else
		{
			// Puts the last pattern that compiled back into the variable; m_filter still belongs
			// to that text and stays in use.
			m_variable->GetHelper()->SetValueString(m_filterText);
		}
	}
	// The whole channel name has to match, not just a part of it.
	return std::regex_match(channel, m_filter);
}

void MiniConsole::OnAddLog(std::string_view, std::string_view)
{
	m_lineTimes.push_back(SteadyMilliseconds());
	// The ring keeps 2500 lines; the times follow it.
	while (m_lineTimes.size() > kConsoleLines)
	{
		m_lineTimes.pop_front();
	}
	m_scrollToEnd = true;
}

void MiniConsole::OnUpdateLog(int index)
{
	if (index >= 0 && static_cast<size_t>(index) < m_lineTimes.size())
	{
		m_lineTimes[index] = SteadyMilliseconds();
	}
}

void MiniConsole::ClearLog()
{
	KezBigConsole::ClearLog();
	std::lock_guard lock(m_lock);
	m_lineTimes.clear();
}

size_t MiniConsole::GetLineTimeCount()
{
	std::lock_guard lock(m_lock);
	return m_lineTimes.size();
}

void MiniConsole::ExpireLines(int64_t now)
{
	// Age alone never takes the last line, but the count does not wait for age: 15 lines or more
	// are cut to 14 however new they are.
	while ((m_lineTimes.size() >= 2 && now - m_lineTimes.front() > kLineLifeMs) || m_messages.size() >= kShownLines)
	{
		if (m_messages.empty())
		{
			break;
		}
		m_messages.pop_front();
		m_channels.pop_front();
		m_startColours.pop_front();
		if (!m_lineTimes.empty())
		{
			m_lineTimes.pop_front();
		}
	}
	// The last line is blanked instead of removed, because AppendToNewestLine drops its text when
	// the ring is empty.
	if (m_lineTimes.size() == 1 && now - m_lineTimes.front() > kLineLifeMs && !m_messages.empty())
	{
		m_messages.front().clear();
		m_channels.front().clear();
		m_lineTimes.front() = now;
	}
}

void MiniConsole::Draw(const char*, bool*)
{
	ImGui::PushFont(GetMiniConsoleFont());
	const ImGuiViewport* viewport = ImGui::GetMainViewport();
	const ImVec2 display = ImGui::GetIO().DisplaySize;
	ImGui::SetNextWindowBgAlpha(0.0f);
	ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + 20.0f, viewport->Pos.y + display.y - 20.0f), ImGuiCond_Always,
	                        ImVec2(0.0f, 1.0f));
	ImGui::SetNextWindowSize(ImVec2(display.x * 0.4f, ImGui::GetFrameHeightWithSpacing() * 12.0f));
	ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
	ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));

	if (ImGui::Begin("MiniCon", nullptr,
	                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
	                     ImGuiWindowFlags_NoFocusOnAppearing))
	{
		int64_t now = SteadyMilliseconds();
		std::lock_guard lock(m_lock);
		ExpireLines(now);
		ImGuiListClipper clipper;
		clipper.Begin(static_cast<int>(m_messages.size()));
		while (clipper.Step())
		{
			for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; i++)
			{
				// A line without a time counts as age 0, which gives alpha 0 and leaves it
				// invisible.
				int64_t age = static_cast<size_t>(i) < m_lineTimes.size() ? now - m_lineTimes[i] : 0;
				DrawItem(i, MiniConsoleLineAlpha(age), true);
			}
		}
		ImGui::SetScrollHereY(0.5f);
	}

	ImGui::PopStyleVar(2);
	ImGui::End();
	ImGui::PopFont();
}
}
