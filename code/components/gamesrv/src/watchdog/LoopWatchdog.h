#pragma once

// The check of the loop watchdog: each watched loop checks in every few
// seconds; a loop silent for more than 45 s is reported as hung with its
// activity stack, once more after 90 s as still hung, and after 5 minutes
// the process ends through the crash handler. Each level is reported once
// per loop for the life of the process.

#include "KyExport.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace ky::watchdog
{
struct WatchdogActions
{
	// After a bark's texts; may do nothing.
	std::function<void(const std::string& loopName)> liveDump;
	// After the termination text; ends the process in the server.
	std::function<void(const std::string& loopName)> terminate;
};

class KY_EXPORT LoopWatchdog
{
public:
	static constexpr int64_t kHungMs = 45000;
	static constexpr int64_t kStillHungMs = 90000;
	static constexpr int64_t kTerminateMs = 300000;

	explicit LoopWatchdog(WatchdogActions actions);

	// On the loop's own thread.
	void CheckIn(const std::string& loopName, int64_t nowMs);

	// On the watchdog's thread.
	void Check(int64_t nowMs);

private:
	void Bark(const std::string& loopName, int level, int64_t silenceMs);
	void Terminate(const std::string& loopName);

	WatchdogActions m_actions;

	// Guards both maps: loops check in from their threads while the
	// watchdog thread checks.
	std::mutex m_mutex;
	std::map<std::string, int64_t> m_checkIns;
	// Levels only rise: 1 hung, 2 still hung.
	std::map<std::string, int> m_levels;
};
}
