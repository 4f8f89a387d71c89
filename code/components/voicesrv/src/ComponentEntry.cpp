// The voice server's start: the settings and the one voice server of the
// process, its start-up hooks and its natives. Both are made when the
// component loads and live until the process exits; the server goes first,
// stopping its worker before anything it reads.

#include "VoiceNatives.h"
#include "VoiceServer.h"
#include "VoiceSettings.h"

#include "InitFunction.h"

namespace
{
InitFunction initFunction([] {
	static ky::VoiceSettings settings;
	static ky::VoiceServer server(settings);
	server.ConnectHooks();
	ky::RegisterVoiceNatives(server);
});
}
