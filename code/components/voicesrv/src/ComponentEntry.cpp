// The voice server's start: convars, the two start-up hooks, the natives.

#include "conf.h"
#include "natives.h"
#include "server.h"

#include "InitFunction.h"

static InitFunction g_registerVoiceServer([] {
	CreateSettingsConVars();
	CreateTransportConVars();
	ConnectVoiceServerHooks();
	RegisterVoiceNatives();
});
