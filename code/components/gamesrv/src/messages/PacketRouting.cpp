// Receipt and routing of game-channel packets: the packet's type picks the
// core's own handling or a registered handler, which runs at once or on
// svMain or svSync with its own copy of the buffer.

#include "messages/HandlerMapComponent.h"

#include "clients/ClientRegistry.h"
#include "clients/ConnectPacket.h"
#include "messages/CoreMessages.h"
#include "core/GameServer.h"
#include "core/CallbackList.h"

namespace ky
{
namespace
{
constexpr uint32_t kConnectPacketType = 1;

void RunScoped(const HandlerMapComponent::Handler& handler, const ClientRef& client, net::Buffer& buffer)
{
	auto scope = client->EnterPrincipalScope();
	handler(client, buffer);
}
}

HandlerMapComponent::HandlerMapComponent()
{
	m_handlers.max_load_factor(1.0f);
	m_handlers.rehash(8);
}

void HandlerMapComponent::Add(uint32_t type, ThreadIdx thread, Handler&& handler)
{
	m_handlers.try_emplace(type, thread, std::move(handler));
}

const std::pair<ThreadIdx, HandlerMapComponent::Handler>* HandlerMapComponent::Find(uint32_t type) const
{
	auto it = m_handlers.find(type);
	return it == m_handlers.end() ? nullptr : &it->second;
}

std::vector<uint32_t> HandlerMapComponent::Types() const
{
	std::vector<uint32_t> types;
	for (const auto& entry : m_handlers)
	{
		types.push_back(entry.first);
	}
	return types;
}

void RouteMessage(GameServer* server, HandlerMapComponent& handlers, uint32_t type, const ClientRef& client,
                  net::Buffer& buffer)
{
	// The core's own types are never looked up in the table.
	if (HandleCoreMessage(server, type, client, buffer))
	{
		return;
	}

	const auto* entry = handlers.Find(type);
	if (!entry)
	{
		return;
	}

	auto [thread, handler] = *entry;
	if (thread == ThreadIdx::Receiving)
	{
		RunScoped(handler, client, buffer);
		return;
	}
	if (thread != ThreadIdx::Main && thread != ThreadIdx::Sync)
	{
		return;
	}

	// The task keeps the client alive and reads its own copy of the buffer,
	// whatever the receipt does with the original afterwards.
	auto task = [handler = std::move(handler), client, copy = buffer]() mutable { RunScoped(handler, client, copy); };
	if (!server)
	{
		task();
		return;
	}
	CallbackList& list = server->GetCallbackList(thread == ThreadIdx::Main ? LoopId::Main : LoopId::Sync);
	if (list.IsOwnerThread())
	{
		task();
		return;
	}
	list.Add(std::move(task));
}

void ReceivePeerPacket(GameServer* server, NetPeerBase& peer, const uint8_t* data, size_t length)
{
	net::Buffer buffer(data, length);
	// Shorter than a type: type 0, which nothing handles.
	uint32_t type = 0;
	buffer.Read(&type, sizeof(type));

	ClientRef client = server->GetClientRegistry()->GetClientByPeer(peer.GetId());
	if (type == kConnectPacketType)
	{
		// A bound peer's repeated connect is dropped.
		if (!client)
		{
			HandleConnectPacket(server, peer, buffer);
		}
		return;
	}
	if (!client)
	{
		return;
	}

	auto scope = client->EnterPrincipalScope();
	if (server->HasComponent<HandlerMapComponent>())
	{
		RouteMessage(server, *server->GetComponent<HandlerMapComponent>(), type, client, buffer);
	}
	if (auto metrics = client->GetNetworkMetricsRecvCallback())
	{
		metrics(client.get(), type, buffer);
	}
	client->Touch();
}
}
