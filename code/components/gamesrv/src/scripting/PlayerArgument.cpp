#include "scripting/PlayerArgument.h"

#include "clients/ClientRegistry.h"

namespace ky
{
ClientRef PlayerOrConnectingArgument(ClientRegistry* registry, const ScriptContext& context, int index)
{
	std::optional<uint32_t> netId = PlayerNetIdArgument(context, index);
	ClientRef client = registry && netId ? registry->GetClientByNetId(*netId) : ClientRef();
	return client && client->HasNetId() ? client : ClientRef();
}

ClientRef PlayerArgument(ClientRegistry* registry, const ScriptContext& context, int index)
{
	ClientRef client = PlayerOrConnectingArgument(registry, context, index);
	return client && client->HasConnected() ? client : ClientRef();
}
}
