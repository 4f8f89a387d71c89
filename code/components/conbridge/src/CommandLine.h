#pragma once

// The process's command line as the developer console is shown it.

#include <string>
#include <string_view>

namespace conbridge
{
// /proc/self/cmdline, the arguments joined by blanks.
std::string ReadProcessCommandLine();

// The value after `+set <name>` is masked when the name is a secret
// setting (console/SecretSettings.h) or holds "key" in any case: the
// console's peers need not be the operator.
std::string MaskCommandLineSecrets(std::string_view commandLine);
}
