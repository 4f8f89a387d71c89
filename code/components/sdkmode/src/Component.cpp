// The development-kit mode's component. Its first init function installs
// the print listener, so everything the mode prints reaches the editor,
// including what is printed before the link exists.

#include "KydkInstance.h"
#include "OutputForwarding.h"
#include "ServerModeComponent.h"

#include "console/Console.h"

namespace
{
InitFunction g_printListener(
    [] {
	    CoreAddPrintListener(
	        [](std::string_view channel, const char* text) { kydk::OutputForwarding::Get().Print(channel, text); });
    },
    InitFunction::kFirst);

constexpr ServerModeRow<ky::KydkInstance> g_kydkMode{
    "ostra:server:kydk",
    [](ky::KydkInstance& instance, const std::string& commandLine) { return instance.ParseCommandLine(commandLine); },
    false,
};
}

QUOVAN_SERVER_MODE(ky::KydkInstance, g_kydkMode)
