#pragma once

// What each watched loop is busy with: a stack of activity texts per loop
// ("default", "svMain", "svNetwork", "svSync"), innermost first. Resource
// ticks and events push and pop on their own loop's stack; the watchdog
// reads a hung loop's stack from its own thread.

#include "KyExport.h"

#include <optional>
#include <string>
#include <string_view>

namespace ky::watchdog
{
constexpr int kWatchedStackCount = 4;

// The stack of a loop by name (ASCII case ignored), or none.
KY_EXPORT std::optional<int> StackIndexOfLoop(std::string_view loopName);

// On the calling thread's loop stack; nothing on a thread of another loop
// or of none.
KY_EXPORT void PushActivity(std::string text);
KY_EXPORT void PopActivity();

// Every entry from the innermost, each followed by " <- ", then "root".
KY_EXPORT std::string StackText(int index);

// For tests and the benchmark: the same operations on a given stack.
KY_EXPORT void PushActivityOn(int index, std::string text);
KY_EXPORT void PopActivityOn(int index);
}
