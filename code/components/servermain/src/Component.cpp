// The main mode's component. The launcher creates it with the joined
// command line; only then does this library run its init functions, so only
// the mode the launcher chose registers a ServerMain.

#include "ServerInstance.h"
#include "ServerModeComponent.h"

namespace
{
constexpr ServerModeRow<ky::ServerInstance> g_mainMode{
    "ostra:server:main",
    [](ky::ServerInstance& instance, const std::string& commandLine) { return instance.SetCommandLine(commandLine); },
    false,
};
}

QUOVAN_SERVER_MODE(ky::ServerInstance, g_mainMode)
