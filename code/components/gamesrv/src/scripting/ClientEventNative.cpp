// TRIGGER_CLIENT_EVENT_INTERNAL: a script's event for one player, or for
// every player when the target is -1, sent at once as msgNetEvent through
// the server event component. The target is a net id, as decimal text or
// as a number; one that names no connected player sends nothing.

#include "core/GameServer.h"
#include "scripting/CallingResource.h"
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
	switch (context.GetArgumentKind(1))
	{
		case ArgumentKind::Text:
			return std::strcmp(context.GetArgument<const char*>(1), "-1") == 0;
		case ArgumentKind::Integer:
		case ArgumentKind::Unknown:
		{
			// -1 as a 32-bit caller passes it, too.
			auto target = context.GetArgument<int64_t>(1);
			return target == -1 || target == int64_t(UINT32_MAX);
		}
		default:
			return false;
	}
}

void TriggerClientEventInternal(ScriptContext& context)
{
	const char* eventName = context.GetArgument<const char*>(0);
	std::string_view data = context.GetBytes(2, context.GetArgument<uint32_t>(3));
	GameServer* server = CallingGameServer();
	if (!eventName || !server)
	{
		scripting::WarningOncef("TRIGGER_CLIENT_EVENT_INTERNAL", "events",
		                        "TRIGGER_CLIENT_EVENT_INTERNAL was given no event name; nothing is sent (this warning "
		                        "is shown once per resource).");
		return;
	}
	RequireClientEventNameFits("TRIGGER_CLIENT_EVENT_INTERNAL", eventName);
	auto events = server->GetInstance()->GetComponent<ServerEventComponent>();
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
	events->TriggerClientEvent(eventName, data.data(), data.size(), *netId);
}

InitFunction g_clientEventNative(
    [] { ScriptEngine::RegisterNativeHandler("TRIGGER_CLIENT_EVENT_INTERNAL", &TriggerClientEventInternal); });
}
}
