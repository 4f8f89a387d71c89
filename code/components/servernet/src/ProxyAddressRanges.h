#pragma once

// The `sv_proxyIPRanges` variable behind ky::IsProxyAddress, registered once
// per process in the default console context.

#include "console/ConsoleContext.h"

#include <string_view>

namespace ky
{
inline constexpr std::string_view kDefaultProxyRanges = "127.0.0.0/8 ::1/128";

void RegisterProxyRangesVariable();

// Makes `set sv_proxyIPRanges` in a server instance's own context reach the
// process-wide variable rather than create a text variable of the instance
// that nothing reads. A value the instance context already holds (from the
// command line or the first configuration pass) is applied first.
void ShareProxyRangesVariable(console::Context* instanceContext);
}
