// TRIGGER_CLIENT_EVENT_INTERNAL: a script's event for one player, or for
// every player when the target is -1, sent at once as msgNetEvent through
// the server event component. The target is a net id, as decimal text or
// as a number; one that names no connected player sends nothing.

#include "core/GameServer.h"
#include "ScriptEngine.h"
#include "ScriptWarnings.h"
#include "clients/ServerEventComponent.h"
#include "scripting/PlayerArgument.h"

#include "InitFunction.h"

#include <cstring>
#include <optional>
#include <string>

namespace ky
{
namespace
{
bool IsEveryone(const ScriptContext& context)
{
	uint64_t slot = context.GetArgument<uint64_t>(1);
	if (slot <= UINT32_MAX)
	{
		return static_cast<int32_t>(slot) == -1;
	}
	return std::strcmp(context.GetArgument<const char*>(1), "-1") == 0;
}

void TriggerClientEventInternal(ScriptContext& context)
{
	const char* eventName = context.GetArgument<const char*>(0);
	const char* payload = context.GetArgument<const char*>(2);
	auto length = context.GetArgument<uint32_t>(3);
	GameServer* server = GameServer::GetCurrent();
	if (!eventName || !server)
	{
		scripting::WarningOncef("TRIGGER_CLIENT_EVENT_INTERNAL", "events",
		                        "TRIGGER_CLIENT_EVENT_INTERNAL was given no event name; nothing is sent (this warning "
		                        "is shown once per resource).");
		return;
	}
	auto events = server->GetInstance()->GetComponent<ServerEventComponent>();
	std::string_view data(payload ? payload : "", payload ? length : 0);
	if (IsEveryone(context))
	{
		events->TriggerClientEvent(eventName, data.data(), data.size());
		return;
	}
	std::optional<uint32_t> netId = PlayerNetIdArgument(context, 1);
	if (!netId)
	{
		scripting::WarningOncef("TRIGGER_CLIENT_EVENT_INTERNAL", "events",
		                        "TRIGGER_CLIENT_EVENT_INTERNAL was given a target that is neither a player nor -1; "
		                        "nothing is sent (this warning is shown once per resource).");
		return;
	}
	events->TriggerClientEvent(eventName, data.data(), data.size(), std::to_string(*netId));
}

InitFunction g_clientEventNative(
    [] { ScriptEngine::RegisterNativeHandler("TRIGGER_CLIENT_EVENT_INTERNAL", &TriggerClientEventInternal); });
}
}
