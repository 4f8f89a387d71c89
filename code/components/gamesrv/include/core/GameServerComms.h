#pragma once

// How every other thread and library reaches the game server's threads:
// callbacks posted to a loop's list, and outgoing packets handed to the send
// queue as pooled records that svNetwork drains into the backend. All of
// them go to the most recently constructed game server; without one,
// callbacks run at once on the caller's thread and packets are dropped.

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
class Client;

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

// Runs the backend's ResetPeer on svNetwork.
KY_EXPORT void gscomms_reset_peer(int peer);

// The packet leaves at the next drain of the send queue; the client is not
// used.
KY_EXPORT void gscomms_send_packet(ky::Client* client, int peer, int channel, const net::Buffer& buffer,
                                   NetPacketType type);

// The backend's view of the peer, built in the caller's storage; the storage
// stays empty without a game server.
KY_EXPORT void gscomms_get_peer(int peer, ky::NetPeerStorage& storage);
