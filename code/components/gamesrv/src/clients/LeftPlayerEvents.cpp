/*
 * Connects a filter to the resource events of each new server instance. At each delivery it parses
 * the event's source and looks the player up in the client registry, so what counts is the
 * player's state at that moment.
 */
#include "clients/LeftPlayerEvents.h"

#include "ResourceEventComponent.h"
#include "ResourceManager.h"

#include "InitFunction.h"

#include <charconv>
#include <limits>

namespace ky
{
namespace
{
constexpr std::string_view kPlayerSource = "net:";

bool AttachLeftPlayerFilter(ServerInstanceBase* instance)
{
	fwRefContainer<ClientRegistry> registry = instance->GetComponent<ClientRegistry>();
	auto events = instance->GetComponent<ResourceManager>()->GetComponent<ResourceEventManagerComponent>();
	// First of the handlers: a false return stops the delivery.
	events->OnEventTriggered.Connect(
	    [registry](const std::string&, const std::string&, const std::string& source, bool*) {
		    return !IsFromLeftPlayer(*registry, source);
	    },
	    std::numeric_limits<int>::min());
	return true;
}

InitFunction g_leftPlayerEvents([] {
	// After the resource manager (0) and the registry (-1000).
	ServerInstanceBase::OnServerCreate.Connect(&AttachLeftPlayerFilter, 10);
});
}

bool IsFromLeftPlayer(ClientRegistry& registry, std::string_view source)
{
	if (!source.starts_with(kPlayerSource))
	{
		return false;
	}
	std::string_view digits = source.substr(kPlayerSource.size());
	uint32_t netId = 0;
	auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), netId);
	// The whole rest must be a decimal number that fits 32 bits: "net:", "net:-1" and "net:12x"
	// name no player, so their events pass.
	if (error != std::errc() || end != digits.data() + digits.size())
	{
		return false;
	}
	ClientRef client = registry.GetClientByNetId(netId);
	// An id the registry no longer knows counts as left.
	return !client || !client->HasConnected() || client->IsDropping();
}
}
