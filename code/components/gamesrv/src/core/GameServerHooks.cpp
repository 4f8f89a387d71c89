// What the game server core attaches to each server instance: the metrics,
// the game server itself (at order 0, with the other per-instance objects of
// the core, once the layers above have connected to it through
// GameServer::OnCreate) and, after every other creation handler, the start
// of the session manager resource.

#include "core/GameServer.h"
#include "ServerInstanceBase.h"
#include "core/GameName.h"
#include "core/RateLimiterStore.h"
#include "core/ServerPerfComponent.h"
#include "core/UdpInterceptor.h"

#include "InitFunction.h"

#include "console/ConsoleContext.h"

#include <limits>

namespace ky
{
namespace
{
bool CreateGameServer(ServerInstanceBase* instance)
{
	if (!instance->HasComponent<ServerPerfComponent>())
	{
		instance->SetComponent(MakeRef<ServerPerfComponent>());
	}
	instance->SetComponent(MakeRef<UdpInterceptor>());
	auto server = MakeRef<GameServer>();
	GameServer::OnCreate()(server.GetRef());
	instance->SetComponent(server);
	instance->SetComponent(
	    MakeRef<PeerAddressRateLimiterStore>(instance->GetComponent<console::Context>().GetRef()));
	return true;
}

bool StartSessionManager(ServerInstanceBase* instance)
{
	auto context = instance->GetComponent<console::Context>();
	auto gameName = context->GetVariableManager()->FindEntryRaw("gamename");
	bool rdr3 = gameName && gameName->GetValueString() == GameNameText(GameName::RDR3);
	context->ExecuteSingleCommandDirect({"start", rdr3 ? "sessionmanager-rdr3" : "sessionmanager"});
	return true;
}

InitFunction g_gameServerHooks([] {
	ServerInstanceBase::OnServerCreate.Connect(&CreateGameServer, 0);
	ServerInstanceBase::OnServerCreate.Connect(&StartSessionManager, std::numeric_limits<int>::max());
});
}
}
