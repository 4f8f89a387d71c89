/*
 * Keeps the latest check-in time per loop name and turns its age into reports. Loops write through
 * CheckIn, while Check, run repeatedly on another thread, compares each age with three rising
 * limits and calls Bark or Terminate. A loop that has never checked in has no entry and so is
 * never reported.
 */
#include "watchdog/LoopWatchdog.h"

#include "watchdog/WatchdogStacks.h"

#include "Tracing.h"
#include "Utils.h"
#include "console/Console.h"

#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace ky::watchdog
{
LoopWatchdog::LoopWatchdog(WatchdogActions actions) : m_actions(std::move(actions)) {}

void LoopWatchdog::CheckIn(const std::string& loopName, int64_t nowMs)
{
	std::lock_guard lock(m_mutex);
	m_checkIns[loopName] = nowMs;
}

void LoopWatchdog::Check(int64_t nowMs)
{
	// Copied out first because Bark locks the same non-recursive mutex, and so that loops can
	// check in while reports are written.
	std::vector<std::pair<std::string, int64_t>> silences;
	{
		std::lock_guard lock(m_mutex);
		for (const auto& [name, checkIn] : m_checkIns)
		{
			silences.emplace_back(name, nowMs - checkIn);
		}
	}
	// Every Linux system counts as a server edition: a loop hung for five
	// minutes ends the process.
	for (const auto& [name, silence] : silences)
	{
		if (silence > kTerminateMs)
		{
			Terminate(name);
		}
		// A loop first seen silent for 100 s passes both this test and the next, so it gets both
		// barks in one check.
		if (silence > kHungMs)
		{
			Bark(name, 1, silence);
		}
		if (silence > kStillHungMs)
		{
			Bark(name, 2, silence);
		}
	}
}

void LoopWatchdog::Bark(const std::string& loopName, int level, int64_t silenceMs)
{
	{
		std::lock_guard lock(m_mutex);
		int& recorded = m_levels[loopName];
		// A new loop's level starts at 0, so level 1 passes once.
		if (recorded >= level)
		{
			return;
		}
		recorded = level;
	}

	int seconds = static_cast<int>(silenceMs / 1000);
	console::PrintError("server", "Loop %s%s seems hung! (last checkin %d seconds ago)\n", loopName,
	                    level == 2 ? " STILL" : "", seconds);

	auto index = StackIndexOfLoop(loopName);
	// A loop without a stack reads the same as one with an empty stack.
	std::string stack = index ? StackText(*index) : "root";
	console::PrintWarning("server", "%s watchdog stack: %s\n", loopName, stack);

	try
	{
		StructuredTrace({{"type", "watchdog_bark"}, {"thread", loopName}, {"time", seconds}, {"stack", stack}});
	}
	catch (const std::exception&)
	{
	}

	if (m_actions.liveDump)
	{
		m_actions.liveDump(loopName);
	}
}

void LoopWatchdog::Terminate(const std::string& loopName)
{
	// On the stack, so the crash dump names the loop.
	volatile char nameOnStack[64] = {};
	// Stops at 63 characters, so the last byte stays zero.
	for (size_t i = 0; i < loopName.size() && i + 1 < sizeof(nameOnStack); ++i)
	{
		nameOnStack[i] = loopName[i];
	}

	try
	{
		StructuredTrace({{"type", "watchdog_bite"}, {"thread", loopName}});
	}
	catch (const std::exception&)
	{
	}
	console::PrintError("server", "Loop %s is hung for over 5 minutes - terminating with a fatal exception.\n",
	                    loopName);
	if (m_actions.terminate)
	{
		m_actions.terminate(loopName);
	}
	(void)nameOnStack[0];
}
}
