#pragma once

// Text a resource's scripts print: on the console channel "script:<name>"
// of the current runtime's resource, and to the host's script trace. The
// runtime's error reports, `print` and `Ostra.Trace` all end here.

#include <fmt/printf.h>

#include <string_view>

namespace ky
{
// Prints the text as it stands (no line end is added).
void ScriptPrintText(std::string_view text);

template<typename... Args>
void ScriptPrint(const char* format, const Args&... args)
{
	ScriptPrintText(fmt::sprintf(format, args...));
}
}
