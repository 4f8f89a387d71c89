// The monitor mode's component: the launcher picks it when the command line
// names no "+exec" and no development-kit switch.

#include "MonitorInstance.h"
#include "ScanResourceRoot.h"
#include "ServerModeComponent.h"

namespace
{
constexpr ServerModeRow<ky::MonitorInstance> g_monitorMode{
    "ostra:server:monitor",
    [](ky::MonitorInstance& instance, const std::string& commandLine) {
	    return instance.TakeCommandLine(commandLine);
    },
    false,
};
}

QUOVAN_SERVER_MODE(ky::MonitorInstance, g_monitorMode)

// After ServerMain's registration: both have order 0 and run in this order.
static InitFunction g_registerScanNative([] { ky::RegisterScanResourceRootNative(); });
