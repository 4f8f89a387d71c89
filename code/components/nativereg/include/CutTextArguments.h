#pragma once

// A text reaches a native as a pointer to bytes that end at the first zero
// byte, so a script's text that holds a zero byte before its end arrives
// cut short there, and the native cannot tell. A runtime that fills a call
// with such a text marks its slot; a native that must not take a cut text
// (a stored value's key) asks; the script host forgets a call's marks when
// the call ends, and a runtime forgets those of the slots it is about to
// fill (a call it gave up on may have left some).
//
// Threads: the marks are the calling thread's own, kept by slot address,
// so the calls a native makes into scripts (and their natives) keep theirs
// apart.

#include "KyExport.h"

#include <cstdint>
#include <string_view>

namespace ky
{
KY_EXPORT void MarkCutTextArgument(const uint64_t* slot);
// Marks the slot when the text it is filled with holds a zero byte.
KY_EXPORT void MarkIfCutText(const uint64_t* slot, std::string_view text);
KY_EXPORT bool IsCutTextArgument(const uint64_t* slot);
// Forgets the marks of a call's slots (kMaxNativeSlots from `slots`).
KY_EXPORT void ForgetCutTextArguments(const uint64_t* slots);
}
