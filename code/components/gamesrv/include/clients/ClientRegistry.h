#pragma once

// ky::ClientRegistry: a server instance's clients, made from the pools and
// indexed by GUID, net id, previous net id, backend peer, connection-token
// hash and slot. A list owns the clients and the GUID index names each
// one's place in it; the other indices follow each client's changes through
// its events and are checked against the client on lookup, so a stale entry
// never answers for another client.
//
// Threads: the list and the indices are guarded by the registry's shared
// mutex (the slot table by its own mutex); lookups work from any thread. The
// host net id and the connected count are atomics. The joining events are
// raised on svMain. Each client is made with the registry's sender: the
// instance's game server once it has taken the registry, the silent sender
// before.

#include "clients/Client.h"
#include "ComponentHolder.h"
#include "KyExport.h"
#include "Registry.h"
#include "ServerInstanceBase.h"
#include "fwEvent.h"
#include "fwRefCountable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ky
{
class KY_EXPORT ClientRegistry : public fwRefCountable, public IAttached<ServerInstanceBase>
{
public:
	ClientRegistry();
	~ClientRegistry() override;

	void AttachToObject(ServerInstanceBase* instance) override;

	// The sender every client made from now on gets; the game server hands
	// itself in while it attaches, before the instance admits anyone.
	void SetSender(ClientSender& sender) { m_sender.store(&sender); }

	// A new client of that GUID, made on the calling thread's pool buckets.
	ClientRef MakeClient(const std::string& guid);
	// The same, only while fewer than `room` clients that are not dropping
	// are held; empty otherwise. The count and the addition are one step.
	ClientRef MakeClientWithin(const std::string& guid, size_t room);

	ClientRef GetClientByGuid(const std::string& guid);
	ClientRef GetClientByNetId(uint32_t netId);
	ClientRef GetClientByPeer(int32_t peer);
	// The hash is the lower-case one-at-a-time hash of the token.
	ClientRef GetClientByConnectionTokenHash(uint32_t hash);
	ClientRef GetClientBySlotId(uint32_t slotId);
	// Gives the client the lowest free slot id (128 slots, 2048 in big mode);
	// false when every slot is taken.
	bool AssignSlotId(const ClientRef& client);

	// The client of the host net id; empty when there is none.
	ClientRef GetHost();
	uint16_t GetHostNetId() const { return m_hostNetId.load(); }
	void SetHostNetId(uint16_t netId) { m_hostNetId = netId; }

	// Snapshot of the clients that are not dropping, taken under the lock;
	// the function runs for each after it is released.
	void ForAllClients(const std::function<void(const ClientRef&)>& function);
	// The same clients, appended to the caller's list under the lock: one
	// count taken on each, where the snapshot and the call take two.
	template<typename List>
	void CopyClients(List& list)
	{
		std::shared_lock lock(m_mutex);
		// Each client and its count lie on lines of their own, which the
		// count's locked add keeps from being fetched in its shadow: they are
		// asked for some clients ahead.
		const size_t count = m_clients.size();
		for (size_t i = 0; i < count; ++i)
		{
			if (i + kCopyAhead < count)
			{
				const ClientRef& ahead = m_clients[i + kCopyAhead];
				ahead->PrefetchDropping();
				ahead.prefetch_counts();
			}
			const ClientRef& client = m_clients[i];
			if (!client->IsDropping())
			{
				list.push_back(client);
			}
		}
	}

	// Gives a connecting client the next temporary net id that no client
	// holds (Client::kFirstTemporaryNetId and up); it names the client until
	// HandleConnectedClient gives it its own.
	void GiveTemporaryNetId(const ClientRef& client);

	// Gives the client the next free net id and counts it as connected.
	void HandleConnectedClient(const ClientRef& client);

	// svMain: raises playerJoining and onPlayerJoining for the client, then
	// OnClientJoined.
	void OnClientJoining(const ClientRef& client, uint32_t oldNetId);

	// Drops the client from every index; fires its OnDropped first unless it
	// is already dropping.
	void RemoveClient(const ClientRef& client);

	uint32_t GetConnectedClientCount() const { return m_connectedCount.load(); }
	// The clients admitted over HTTP that have not joined on the game
	// channel yet, those dropping left out.
	uint32_t GetConnectingClientCount();
	// Raised by every client that connects or is removed: a list of the
	// connected clients made when it read some value still holds while it
	// reads that value.
	uint64_t GetMembershipChanges() const { return m_membershipChanges.load(std::memory_order_acquire); }

	fwEvent<const ClientRef&> OnClientMade;
	fwEvent<const ClientRef&> OnClientJoined;

private:
	static constexpr size_t kCopyAhead = 8;

	void IndexClient(const ClientRef& client);
	// The next id of first..last at `next` that no client holds; `next`
	// moves past it.
	uint32_t TakeFreeNetId(uint32_t& next, uint32_t first, uint32_t last);

	ServerInstanceBase* m_instance = nullptr;
	// Set on svMain while the instance is made, read by every maker. The
	// game server it names outlives the clients made with it: they are
	// dropped before it goes.
	std::atomic<ClientSender*> m_sender{&ClientSender::Silent()};

	// Guards every index but the slot table.
	std::shared_mutex m_mutex;
	// The clients side by side, so that a pass's copy of them walks no
	// chain of map nodes; the GUID index holds each one's place in it.
	std::vector<ClientRef> m_clients;
	std::unordered_map<uint64_t, size_t> m_clientsByGuid;
	std::unordered_map<uint32_t, ClientWeakRef> m_clientsByNetId;
	std::unordered_map<uint32_t, ClientWeakRef> m_clientsByPreviousNetId;
	std::unordered_map<int32_t, ClientWeakRef> m_clientsByPeer;
	std::unordered_map<uint32_t, ClientWeakRef> m_clientsByTokenHash;
	uint32_t m_nextNetId = 1;
	uint32_t m_nextTemporaryNetId = Client::kFirstTemporaryNetId;

	std::mutex m_slotMutex;
	std::vector<ClientWeakRef> m_slots;

	std::atomic<uint16_t> m_hostNetId{0xFFFF};
	std::atomic<uint32_t> m_connectedCount{0};
	std::atomic<uint64_t> m_membershipChanges{0};
};

// The connection-token index's hash of a token.
KY_EXPORT uint32_t ConnectionTokenHash(const std::string& token);

// Any thread: a state bag packet ("msgStateBag" and the bytes) to the client
// in that slot, reliably on channel 1; nothing for a negative slot or an
// empty one. Every game state sends its bags' packets this way.
KY_EXPORT void SendStateBagPacket(ClientRegistry* clients, int slot, std::string_view data);
}

DECLARE_INSTANCE_TYPE(ky::ClientRegistry)
