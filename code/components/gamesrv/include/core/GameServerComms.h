#pragma once

// How every other thread and library reaches the game server's threads:
// callbacks posted to a loop's list, which go to the most recently
// constructed game server (without one they run at once on the caller's
// thread). And the send queue: a game server's own, into which its clients
// hand outgoing packets as pooled records that svNetwork drains into the
// backend.

#include "KyExport.h"
#include "core/NetBackend.h"
#include "NetBuffer.h"
#include "core/ObjectPool.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

namespace ky
{
struct SendQueueNode
{
	std::atomic<SendQueueNode*> next{nullptr};
};

// One outgoing packet on its way to svNetwork.
struct GameServerPacket : SendQueueNode
{
	GameServerPacket(int32_t peer, int32_t channel, const net::Buffer& data, NetPacketType type)
	    : peer(peer), channel(channel), data(data), type(type)
	{
	}

	int32_t peer;
	int32_t channel;
	// Shares the caller's bytes.
	net::Buffer data;
	NetPacketType type;
};

using packet_pool = object_pool<GameServerPacket, 1048576, 5, 1>;

KY_EXPORT extern packet_pool m_packetPool;

// Intrusive multi-producer, single-consumer queue of packets: any thread
// pushes with one exchange; only svNetwork pops.
class KY_EXPORT SendQueue
{
public:
	SendQueue();

	void Push(GameServerPacket* packet);

	// Null when empty.
	GameServerPacket* Pop();
	// Up to out.size() records into out, in queue order; how many were
	// taken. Each record's bytes are asked for as it is taken: they were
	// written on the producer's processor, and the sends of the records
	// before overlap those misses instead of each waiting for its own.
	size_t PopSome(std::span<GameServerPacket*> out);

private:
	void PushNode(SendQueueNode* node);

	std::atomic<SendQueueNode*> m_producerEnd;
	// svNetwork only.
	SendQueueNode* m_consumerEnd;
	SendQueueNode m_stub;
};
}

KY_EXPORT void gscomms_execute_callback_on_main_thread(const std::function<void()>& callback, bool force = false);
// At once when the caller is svMain's thread, also while the configuration
// runs there before the main loop has started (when the main list still
// queues for later); otherwise queued for svMain. State bag changes take
// this way, so a change a script makes at start-up is stored before the
// script reads the bag again.
KY_EXPORT void gscomms_execute_callback_on_main_loop_thread(const std::function<void()>& callback);
KY_EXPORT void gscomms_execute_callback_on_net_thread(const std::function<void()>& callback);
KY_EXPORT void gscomms_execute_callback_on_sync_thread(const std::function<void()>& callback);

