// The bridge's start: every process mirrors its printed lines into the
// machine's ring; the ring's owner drains it and serves port 29100.

#include "BridgeServer.h"
#include "SharedRing.h"

#include "InitFunction.h"
#include "console/Console.h"
#include "se/ExternalConsoleCommands.h"

static InitFunction g_startConsoleBridge([] {
	se::GrantExternalConsoleCommands();
	CoreAddPrintListener(conbridge::MirrorConsoleLine);
	if (!conbridge::ClaimRingOwnership())
	{
		return;
	}
	conbridge::StartBridgeServer();
});
