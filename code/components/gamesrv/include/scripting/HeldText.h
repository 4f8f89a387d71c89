#pragma once

// A native hands text back to the runtime as a const char*, which the
// runtime copies once the native returns: the text must live that long.

#include "KyExport.h"

#include <string>

namespace ky
{
// The text, kept until the next call on this thread.
KY_EXPORT const char* HeldText(std::string text);
}
