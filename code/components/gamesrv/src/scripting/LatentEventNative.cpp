// TRIGGER_LATENT_CLIENT_EVENT_INTERNAL: a client event sent as paced,
// acknowledged fragments through the event reassembly of the current
// resource manager, so an event of megabytes does not stall the channel.
// The target is a client's net id as text, or "-1" for every client.

#include "EventReassemblyComponent.h"
#include "clients/ServerEventComponent.h"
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
}
}

static InitFunction initFunction([] {
	ScriptEngine::RegisterNativeHandler("TRIGGER_LATENT_CLIENT_EVENT_INTERNAL", &TriggerLatentClientEventInternal);
});
}
