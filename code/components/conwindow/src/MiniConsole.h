#pragma once

// The mini console: keeps only the lines of the channels that
// `con_miniconChannels` names (blank- or plus-separated patterns, "*" for any
// run of characters, case ignored) and gives each line a time, so an overlay
// can fade it out 10 seconds after it was last written.
//
// Threads: FilterLog runs on every printing thread and may rebuild the
// filter there; the console lock serialises it with the line times and the
// overlay's drawing.

#include "WindowConsoles.h"

#include "console/ConVar.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <regex>
#include <string>

namespace conwindow
{
// The filter of a pattern text; empty when it does not compile.
std::optional<std::regex> BuildChannelFilter(const std::string& pattern);

// The overlay alpha of a line of that age in milliseconds.
float MiniConsoleLineAlpha(int64_t ageMs);

class MiniConsole : public KezBigConsole
{
public:
	MiniConsole();

	bool FilterLog(const std::string& channel) override;
	void OnAddLog(std::string_view message, std::string_view channel) override;
	void OnUpdateLog(int index) override;
	void Draw(const char* name, bool* open) override;
	void ClearLog() override;

	size_t GetLineTimeCount();

private:
	void ExpireLines(int64_t now);

	// One per line, oldest first; at most one per ring line.
	std::deque<int64_t> m_lineTimes;
	std::string m_filterText;
	// Kept for the process, as the console is.
	std::unique_ptr<ConVar<std::string>> m_variable;
	std::regex m_filter;
};
}
