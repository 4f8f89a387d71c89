#include "core/GameServerComms.h"

#include "core/GameServer.h"
#include "core/CallbackList.h"
#include "core/UdpInterceptor.h"
#include "UvLoopManager.h"

#include <array>
#include <span>
#include <thread>

ky::packet_pool ky::m_packetPool;

namespace
{
// The packets taken from the send queue ahead of their sends.
constexpr size_t kDrainBatch = 16;
}

namespace ky
{
SendQueue::SendQueue() : m_producerEnd(&m_stub), m_consumerEnd(&m_stub) {}

void SendQueue::Push(GameServerPacket* packet)
{
	PushNode(packet);
}

void SendQueue::PushNode(SendQueueNode* node)
{
	node->next.store(nullptr, std::memory_order_relaxed);
	SendQueueNode* previous = m_producerEnd.exchange(node, std::memory_order_acq_rel);
	previous->next.store(node, std::memory_order_release);
}

GameServerPacket* SendQueue::Pop()
{
	for (;;)
	{
		SendQueueNode* tail = m_consumerEnd;
		SendQueueNode* next = tail->next.load(std::memory_order_acquire);
		if (tail == &m_stub)
		{
			if (!next)
			{
				return nullptr;
			}
			m_consumerEnd = next;
			tail = next;
			next = next->next.load(std::memory_order_acquire);
		}
		if (next)
		{
			m_consumerEnd = next;
			return static_cast<GameServerPacket*>(tail);
		}
		if (tail != m_producerEnd.load(std::memory_order_acquire))
		{
			// A push has taken the producer end but not linked yet: it is
			// a few instructions away.
			std::this_thread::yield();
			continue;
		}
		// tail is the last record: the stub goes behind it so it can leave.
		PushNode(&m_stub);
		next = tail->next.load(std::memory_order_acquire);
		if (next)
		{
			m_consumerEnd = next;
			return static_cast<GameServerPacket*>(tail);
		}
		std::this_thread::yield();
	}
}

size_t SendQueue::PopSome(std::span<GameServerPacket*> out)
{
	size_t taken = 0;
	while (taken < out.size())
	{
		GameServerPacket* packet = Pop();
		if (!packet)
		{
			break;
		}
		packet->data.PrefetchBytes();
		out[taken++] = packet;
	}
	return taken;
}

void GameServer::QueuePacket(int32_t peer, int32_t channel, const net::Buffer& buffer, NetPacketType type)
{
	void* storage = m_packetPool.Allocate();
	m_sendQueue->Push(new (storage) GameServerPacket(peer, channel, buffer, type));
}

void GameServer::ResetPeer(int32_t peer)
{
	GetCallbackList(LoopId::Network).Add([this, peer] { m_netBackend->ResetPeer(peer); });
}

void GameServer::GetPeer(int32_t peer, NetPeerStorage& storage)
{
	m_netBackend->GetPeer(peer, storage);
}

void GameServer::SendToAllClients(const net::Buffer& buffer)
{
	m_clients->SendToAll(buffer);
}

void GameServer::SendOutOfBand(const net::PeerAddress& to, std::string_view data, bool prefix)
{
	// On svNetwork (answers, relayed voice) the bytes need no copy.
	CallbackList& network = GetCallbackList(LoopId::Network);
	if (network.IsOwnerThread())
	{
		m_netBackend->SendOutOfBand(to, data, prefix);
		return;
	}
	network.Add([this, to, bytes = std::string(data), prefix] {
		m_netBackend->SendOutOfBand(to, bytes, prefix);
	});
}

bool GameServer::HandleOutOfBand(const uint8_t* data, size_t length, const net::PeerAddress& from,
                                 std::chrono::milliseconds waited)
{
	if (!m_interceptorSendGiven)
	{
		m_interceptorSendGiven = true;
		m_udpInterceptor->SetSendFunction(
		    [this](const net::PeerAddress& to, std::string_view bytes) { SendOutOfBand(to, bytes, false); });
	}
	if (m_outOfBand)
	{
		if (std::optional<bool> taken = m_outOfBand->Answer(data, length, from))
		{
			return *taken;
		}
	}
	return m_udpInterceptor->Intercept(from, data, length, waited);
}

void GameServer::DrainSendQueue()
{
	// A pass queues a packet for every client at once.
	std::array<GameServerPacket*, kDrainBatch> packets;
	while (const size_t count = m_sendQueue->PopSome(packets))
	{
		for (GameServerPacket* packet : std::span(packets.data(), count))
		{
			m_netBackend->SendPacket(packet->peer, packet->channel, packet->data, packet->type);
			packet->~GameServerPacket();
			m_packetPool.Release(packet);
		}
	}
}
}

using ky::GameServer;
using ky::LoopId;

namespace
{
void RunOn(LoopId loop, const std::function<void()>& callback, bool force)
{
	GameServer* server = GameServer::GetCurrent();
	if (!server)
	{
		callback();
		return;
	}
	server->GetCallbackList(loop).Add(std::function<void()>(callback), force);
}
}

void gscomms_execute_callback_on_main_thread(const std::function<void()>& callback, bool force)
{
	RunOn(LoopId::Main, callback, force);
}

void gscomms_execute_callback_on_main_loop_thread(const std::function<void()>& callback)
{
	auto current = Instance<net::UvLoopManager>::Get()->GetCurrent();
	if (current.GetRef() && current->GetLoopName() == "svMain")
	{
		callback();
		return;
	}
	RunOn(LoopId::Main, callback, false);
}

void gscomms_execute_callback_on_net_thread(const std::function<void()>& callback)
{
	RunOn(LoopId::Network, callback, false);
}

void gscomms_execute_callback_on_sync_thread(const std::function<void()>& callback)
{
	RunOn(LoopId::Sync, callback, false);
}
