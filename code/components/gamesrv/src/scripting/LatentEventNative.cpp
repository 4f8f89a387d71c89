// TRIGGER_LATENT_CLIENT_EVENT_INTERNAL: a client event sent as paced,
// acknowledged fragments through the event reassembly of the current
// resource manager, so an event of megabytes does not stall the channel.
// The target is a client's net id as text, or "-1" for every client.

#include "EventReassemblyComponent.h"
#include "clients/ClientRegistry.h"
#include "clients/ServerEventComponent.h"
#include "core/GameServer.h"
#include "scripting/CallingResource.h"
#include "ResourceManager.h"
#include "ScriptEngine.h"

#include "InitFunction.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace ky
{
namespace
{
// The event reassembly sends to the players that joined: each is one event
// sent.
void CountLatentEvent(int targetId)
{
	GameServer* server = CallingGameServer();
	if (!server)
	{
		return;
	}
	auto registry = server->GetInstance()->GetComponent<ClientRegistry>();
	uint64_t reached = 0;
	if (targetId == -1)
	{
		reached = registry->GetConnectedClientCount();
	}
	else if (ClientRef client = registry->GetClientByNetId(static_cast<uint32_t>(targetId)); client && client->HasConnected())
	{
		reached = 1;
	}
	server->GetInstance()->GetComponent<ServerEventComponent>()->CountSent(reached);
}

void TriggerLatentClientEventInternal(ScriptContext& context)
{
	const char* eventName = context.CheckArgument<const char*>(0);
	RequireClientEventNameFits("TRIGGER_LATENT_CLIENT_EVENT_INTERNAL", eventName);
	const char* target = context.CheckArgument<const char*>(1);
	std::string_view payload = context.GetBytes(2, context.GetArgument<uint32_t>(3));
	auto bytesPerSecond = context.GetArgument<int32_t>(4);

	std::string_view targetText(target);
	int targetId = 0;
	auto [end, error] = std::from_chars(targetText.data(), targetText.data() + targetText.size(), targetId);
	if (error != std::errc() || end != targetText.data() + targetText.size() || targetId < -1)
	{
		return;
	}
	ResourceManager* manager = ResourceManager::GetCurrent(true);
	if (!manager || !manager->HasComponent<EventReassemblyComponent>())
	{
		return;
	}
	// The receiving side cuts the name at its terminating zero.
	std::string_view name(eventName, std::strlen(eventName) + 1);
	manager->GetComponent<EventReassemblyComponent>()->TriggerEvent(
	    targetId, name, payload, bytesPerSecond);
	CountLatentEvent(targetId);
}
}

static InitFunction initFunction([] {
	ScriptEngine::RegisterNativeHandler("TRIGGER_LATENT_CLIENT_EVENT_INTERNAL", &TriggerLatentClientEventInternal);
});
}
