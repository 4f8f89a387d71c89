#pragma once

// The machine-wide console ring: every process that loads the bridge copies
// each printed line into it, and the one owner process drains it on its
// console thread. The kernel objects are POSIX shared memory (mode 0600), a
// robust process-shared mutex in an object of its own, and a named
// semaphore; they outlive their processes, so an owner that is gone counts
// as no owner.

#include "RingLayout.h"

#include <functional>
#include <string>
#include <string_view>

namespace conbridge
{
using LineSink = std::function<void(std::string_view channel, std::string_view text)>;

// "/KEZ__SV_SharedData_<name>": the shared-data name with the POSIX leading
// slash.
std::string SharedDataObjectName(std::string_view name);

// The print listener: one line into the ring, waking the console thread.
void MirrorConsoleLine(std::string_view channel, const char* text);

// Lines written and not yet drained, of the whole machine.
uint32_t UnreadRingLines();

// Opens both shared-data objects and makes this process the owner when the
// ring has none (or its owner process is gone); true when this process is
// to drain the ring and serve the bridge.
bool ClaimRingOwnership();

// Starts the detached "ConBridge Thread" that drains the ring into the sink
// until the process ends.
void StartConsoleThread(LineSink sink);
}
