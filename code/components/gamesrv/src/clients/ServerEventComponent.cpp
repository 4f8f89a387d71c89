/*
 * Packs a client event into one reliable packet and sends it to one client or to all.
 * TriggerClientEvent drops an overlong name silently; RequireClientEventNameFits checks the same
 * limit but throws, so a caller can report the error first.
 */
#include "clients/ServerEventComponent.h"

#include "clients/ClientRegistry.h"
#include "NameHash.h"

#include "InitFunction.h"

#include <fmt/printf.h>

#include <stdexcept>

namespace ky
{
void ServerEventComponent::TriggerClientEvent(const std::string& eventName, const void* data, size_t size,
                                              std::optional<uint32_t> target)
{
	if (eventName.size() > kMaxEventNameBytes)
	{
		return;
	}
	net::Buffer packet;
	packet.Write<uint32_t>(HashName("msgNetEvent", NameCase::AsWritten));
	packet.Write<uint16_t>(0xFFFF);
	// The length counts the zero byte written after the name: "chat" is sent as 5. The field has
	// 16 bits, so the name must be bounded before this cast.
	packet.Write<uint16_t>(static_cast<uint16_t>(eventName.size() + 1));
	packet.Write(eventName.data(), eventName.size());
	packet.Write<uint8_t>(0);
	packet.Write(data, size);

	auto registry = m_instance->GetComponent<ClientRegistry>();
	if (!target)
	{
		registry->ForAllClients([&](const ClientRef& client) {
			client->SendPacket(0, packet, NetPacketType_Reliable);
			// Counts packets per client, not per event.
			CountSent(1);
		});
		return;
	}
	// A target that is not in the registry gets nothing, and nothing is counted.
	if (ClientRef client = registry->GetClientByNetId(*target))
	{
		client->SendPacket(0, packet, NetPacketType_Reliable);
		CountSent(1);
	}
}

void RequireClientEventNameFits(std::string_view native, std::string_view name)
{
	if (name.size() > ServerEventComponent::kMaxEventNameBytes)
	{
		throw std::runtime_error(fmt::sprintf("%s: the event name is %d bytes long; a client event's name holds at "
		                                      "most %d bytes",
		                                      native, name.size(), ServerEventComponent::kMaxEventNameBytes));
	}
}

namespace
{
InitFunction g_serverEvents([] {
	ServerInstanceBase::OnServerCreate.Connect(
	    [](ServerInstanceBase* instance) { instance->SetComponent(MakeRef<ServerEventComponent>()); }, 0);
});
}
}
