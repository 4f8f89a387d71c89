/*
 * Keeps the server's clients in one owning list and finds them by GUID, net id, peer, connection
 * token hash or slot. The GUID index holds places in that list; the other indexes and the slot
 * table hold weak references, filled by handlers on each client's events and by AssignSlotId. A
 * client is made, given a temporary net id and later a lasting one, until RemoveClient takes it
 * out. m_mutex guards the list and its indexes, m_slotMutex the slots; RemoveClient takes them in
 * turn.
 */
#include "clients/ClientRegistry.h"
#include "clients/PlayerLines.h"

#include "core/GameModeFlags.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"

#include "Error.h"
#include "NameHash.h"
#include "InitFunction.h"

#include <fmt/format.h>
#include <msgpack.hpp>

#include <algorithm>
#include <deque>
#include <limits>

namespace ky
{
namespace
{
constexpr uint32_t kNoNetId = 0xFFFF;

// The snapshots of ForAllClients on this thread, one per call in progress
// (a function may call it again): each keeps its room between calls and
// holds no client once its call returns.
struct SnapshotStack
{
	// A deque, so that a deeper call's new snapshot moves no outer one.
	std::deque<std::vector<ClientRef>> snapshots;
	size_t depth = 0;
};
thread_local SnapshotStack t_snapshots;

// Borrows one snapshot for the length of a scope. The first call on a thread uses entry 0; a
// nested call finds depth 1 equal to the size 1 and adds entry 1, which later nested calls reuse.
class BorrowedSnapshot
{
public:
	BorrowedSnapshot()
	{
		if (t_snapshots.depth == t_snapshots.snapshots.size())
		{
			t_snapshots.snapshots.emplace_back();
		}
		m_snapshot = &t_snapshots.snapshots[t_snapshots.depth++];
	}
	// A copy would lower the depth a second time when destroyed.
	BorrowedSnapshot(const BorrowedSnapshot&) = delete;
	BorrowedSnapshot& operator=(const BorrowedSnapshot&) = delete;
	~BorrowedSnapshot()
	{
		// Cleared before the depth drops: should releasing a last reference lead back into
		// ForAllClients, that call borrows a deeper snapshot and not the one being cleared.
		m_snapshot->clear();
		--t_snapshots.depth;
	}

	std::vector<ClientRef>& operator*() const { return *m_snapshot; }

private:
	std::vector<ClientRef>* m_snapshot;
};

uint64_t GuidKey(const std::string& guid)
{
	uint64_t hash = 14695981039346656037ull;
	for (char c : guid)
	{
		// Without the cast, bytes above 0x7F would be sign-extended where char is signed and
		// change the upper bits of the hash.
		hash ^= static_cast<uint8_t>(c);
		hash *= 1099511628211ull;
	}
	return hash;
}

// The entry's client, when it is alive and still has that key.
template<typename Key, typename Matches>
ClientRef Find(const std::unordered_map<Key, ClientWeakRef>& index, Key key, Matches matches)
{
	auto it = index.find(key);
	if (it == index.end())
	{
		return {};
	}
	ClientRef client = it->second.lock();
	// Entries can be stale: a client that moves from peer 3 to peer 5 gets an entry under 5, while
	// the one under 3 still leads to it. The test rejects that old entry.
	return client && matches(*client) ? client : ClientRef();
}

template<typename Key>
void EraseIfClient(std::unordered_map<Key, ClientWeakRef>& index, Key key, Client* client)
{
	auto it = index.find(key);
	if (it != index.end())
	{
		ClientRef held = it->second.lock();
		// A dead entry goes too, but one that a newer client has taken over under the same key
		// stays.
		if (!held || held.get() == client)
		{
			index.erase(it);
		}
	}
}
}

uint32_t ConnectionTokenHash(const std::string& token)
{
	// Letter case is folded, so tokens that differ only in case share a hash; a caller that needs
	// the exact token compares it as well.
	return HashName(token, NameCase::FoldAscii);
}

// Outside big mode the 129 entries give slots 0 to 127.
ClientRegistry::ClientRegistry() : m_slots(IsBigMode() ? 2049 : 129) {}

ClientRegistry::~ClientRegistry() = default;

void ClientRegistry::AttachToObject(ServerInstanceBase* instance)
{
	m_instance = instance;
}

ClientRef ClientRegistry::MakeClient(const std::string& guid)
{
	return MakeClientWithin(guid, std::numeric_limits<size_t>::max());
}

ClientRef ClientRegistry::MakeClientWithin(const std::string& guid, size_t room)
{
	ClientRef client = ClientRef::Make(guid, *m_sender.load());
	IndexClient(client);
	{
		std::unique_lock lock(m_mutex);
		// Counted under the lock that adds: two makers cannot both take the
		// last place.
		if (room != std::numeric_limits<size_t>::max() &&
		    static_cast<size_t>(std::count_if(m_clients.begin(), m_clients.end(), [](const ClientRef& present) {
			    return !present->IsDropping();
		    })) >= room)
		{
			// With a room of 48, the call is refused once 48 clients that are not dropping are
			// listed; dropping ones take no room. The new client was never listed, and its
			// handlers hold it only weakly.
			return {};
		}
		// A GUID made again replaces the client that had it.
		auto [place, added] = m_clientsByGuid.try_emplace(GuidKey(guid), m_clients.size());
		if (added)
		{
			m_clients.push_back(client);
		}
		else
		{
			// The replaced client keeps its entries in the other indexes until its own
			// RemoveClient, which sees another client in this place and leaves it alone.
			m_clients[place->second] = client;
		}
	}
	// Raised after the lock is released, so that handlers can use the lookups, which take m_mutex
	// themselves.
	OnClientMade(client);
	return client;
}

// The handlers hold the client weakly: the client owns its events.
void ClientRegistry::IndexClient(const ClientRef& client)
{
	ClientWeakRef weak(client);
	client->OnNetIdAssigned.Connect(
	    [this, weak](uint32_t previous) {
		    ClientRef self = weak.lock();
		    if (!self)
		    {
			    return true;
		    }
		    std::unique_lock lock(m_mutex);
		    EraseIfClient(m_clientsByNetId, previous, self.get());
		    m_clientsByNetId[self->GetNetId()] = weak;
		    if (previous != kNoNetId)
		    {
			    // A move from 65540 to 7 is remembered under 65540; 0xFFFF means no id and is not
			    // recorded.
			    m_clientsByPreviousNetId[previous] = weak;
		    }
		    return true;
	    },
	    0);
	client->OnPeerAssigned.Connect(
	    [this, weak] {
		    if (ClientRef self = weak.lock())
		    {
			    std::unique_lock lock(m_mutex);
			    m_clientsByPeer[self->GetPeer()] = weak;
		    }
		    return true;
	    },
	    0);
	client->OnConnectionTokenAssigned.Connect(
	    [this, weak] {
		    if (ClientRef self = weak.lock())
		    {
			    std::unique_lock lock(m_mutex);
			    m_clientsByTokenHash[ConnectionTokenHash(self->GetConnectionToken())] = weak;
		    }
		    return true;
	    },
	    0);
}

ClientRef ClientRegistry::GetClientByGuid(const std::string& guid)
{
	std::shared_lock lock(m_mutex);
	auto it = m_clientsByGuid.find(GuidKey(guid));
	if (it == m_clientsByGuid.end())
	{
		return {};
	}
	const ClientRef& client = m_clients[it->second];
	// The index knows only the GUID's hash, so the full text decides.
	return client->GetGuid() == guid ? client : ClientRef();
}

ClientRef ClientRegistry::GetClientByNetId(uint32_t netId)
{
	std::shared_lock lock(m_mutex);
	return Find(m_clientsByNetId, netId, [netId](Client& client) { return client.GetNetId() == netId; });
}

ClientRef ClientRegistry::GetClientByPeer(int32_t peer)
{
	std::shared_lock lock(m_mutex);
	return Find(m_clientsByPeer, peer, [peer](Client& client) { return client.GetPeer() == peer; });
}

ClientRef ClientRegistry::GetClientByConnectionTokenHash(uint32_t hash)
{
	std::shared_lock lock(m_mutex);
	return Find(m_clientsByTokenHash, hash,
	            [hash](Client& client) { return ConnectionTokenHash(client.GetConnectionToken()) == hash; });
}

bool ClientRegistry::AssignSlotId(const ClientRef& client)
{
	std::lock_guard lock(m_slotMutex);
	// The table's last entry stays empty: it is one past the slot count.
	for (uint32_t slot = 0; slot + 1 < m_slots.size(); ++slot)
	{
		// A slot is free if it was never given, was cleared by RemoveClient, or its client no
		// longer exists. The lowest free one is taken, and holding the lock until it is filled
		// keeps two clients from sharing it.
		if (m_slots[slot].expired())
		{
			m_slots[slot] = ClientWeakRef(client);
			client->SetSlotId(slot);
			return true;
		}
	}
	return false;
}

ClientRef ClientRegistry::GetClientBySlotId(uint32_t slotId)
{
	std::lock_guard lock(m_slotMutex);
	if (slotId >= m_slots.size())
	{
		FatalError("Assertion failure: %s", "slotId < m_clientsBySlotId.size()");
	}
	// An id equal to the slot count, such as 128 outside big mode, passes the check and gives no
	// client, because AssignSlotId leaves that entry empty.
	return m_slots[slotId].lock();
}

ClientRef ClientRegistry::GetHost()
{
	uint16_t host = m_hostNetId.load();
	return host == kNoNetId ? ClientRef() : GetClientByNetId(host);
}

uint32_t ClientRegistry::GetConnectingClientCount()
{
	std::shared_lock lock(m_mutex);
	return static_cast<uint32_t>(std::count_if(m_clients.begin(), m_clients.end(), [](const ClientRef& client) {
		return !client->IsDropping() && !client->HasConnected();
	}));
}

void ClientRegistry::ForAllClients(const std::function<void(const ClientRef&)>& function)
{
	BorrowedSnapshot borrowed;
	std::vector<ClientRef>& snapshot = *borrowed;
	CopyClients(snapshot);
	// The loop runs over the copy, so the function may add or remove clients; one removed
	// meanwhile is still visited and stays alive until the call ends.
	for (const ClientRef& client : snapshot)
	{
		function(client);
	}
}

uint32_t ClientRegistry::TakeFreeNetId(uint32_t& next, uint32_t first, uint32_t last)
{
	std::unique_lock lock(m_mutex);
	// The ids run round from first to last and skip the ones still held;
	// the counter alone keeps two takers apart.
	uint32_t netId;
	do
	{
		netId = next;
		// After last the counter returns to first: for lasting ids, 65534 is followed by 1.
		next = next >= last ? first : next + 1;
	} while (Find(m_clientsByNetId, netId, [netId](Client& held) { return held.GetNetId() == netId; }));
	return netId;
}

void ClientRegistry::GiveTemporaryNetId(const ClientRef& client)
{
	// The index follows through the client's OnNetIdAssigned handler.
	client->SetNetId(TakeFreeNetId(m_nextTemporaryNetId, Client::kFirstTemporaryNetId, Client::kLastTemporaryNetId));
}

void ClientRegistry::HandleConnectedClient(const ClientRef& client)
{
	// TakeFreeNetId has released m_mutex by the time SetNetId runs, which matters because the
	// OnNetIdAssigned handler locks it again.
	client->SetNetId(TakeFreeNetId(m_nextNetId, 1, kNoNetId - 1));
	m_connectedCount.fetch_add(1);
	// Release order lets a reader that loads this counter with acquire also see the changes made
	// before it.
	m_membershipChanges.fetch_add(1, std::memory_order_release);
}

void ClientRegistry::OnClientJoining(const ClientRef& client, uint32_t oldNetId)
{
	PrintJoinLine(*client);
	msgpack::sbuffer payload;
	msgpack::packer<msgpack::sbuffer> packer(payload);
	packer.pack_array(1);
	packer.pack(std::to_string(oldNetId));
	// Scripts get the old id as the argument and the new one as the source: a move from 65540 to 7
	// sends "65540" from internal-net:7.
	std::string source = fmt::format("internal-net:{}", client->GetNetId());

	auto events = m_instance->GetComponent<ResourceManager>()->GetComponent<ResourceEventManagerComponent>();
	for (const char* name : {"playerJoining", "onPlayerJoining"})
	{
		events->TriggerEvent(name, std::string(payload.data(), payload.size()), source);
	}
	OnClientJoined(client);
}

void ClientRegistry::RemoveClient(const ClientRef& client)
{
	// HandleConnectPacket removes clients it refuses without dropping them first, so the drop is
	// made up for here.
	if (!client->IsDropping())
	{
		client->OnDropped();
	}
	{
		std::unique_lock lock(m_mutex);
		EraseIfClient(m_clientsByPeer, client->GetPeer(), client.get());
		EraseIfClient(m_clientsByNetId, client->GetNetId(), client.get());
		if (client->HasPreviousNetId())
		{
			EraseIfClient(m_clientsByPreviousNetId, client->GetPreviousNetId(), client.get());
		}
		EraseIfClient(m_clientsByTokenHash, ConnectionTokenHash(client->GetConnectionToken()), client.get());
	}
	{
		std::lock_guard lock(m_slotMutex);
		// A client without a slot has an id beyond the table and clears nothing.
		if (client->GetSlotId() < m_slots.size())
		{
			m_slots[client->GetSlotId()] = {};
		}
	}
	{
		std::unique_lock lock(m_mutex);
		auto it = m_clientsByGuid.find(GuidKey(client->GetGuid()));
		// If the GUID was made again, its place belongs to the newer client and must stay.
		if (it != m_clientsByGuid.end() && m_clients[it->second] == client)
		{
			// The last client takes the leaving one's place.
			const size_t place = it->second;
			m_clientsByGuid.erase(it);
			if (place + 1 != m_clients.size())
			{
				m_clients[place] = std::move(m_clients.back());
				// The moved client's index entry must follow it: with five clients and place 1
				// leaving, the one at 4 moves to 1. If the last client itself leaves, nothing
				// moves.
				m_clientsByGuid[GuidKey(m_clients[place]->GetGuid())] = place;
			}
			m_clients.pop_back();
		}
	}
	// Set only after the slot was cleared, since the clearing above needs the old id.
	client->SetSlotId(0xFFFFFFFF);
	if (client->HasConnected())
	{
		m_connectedCount.fetch_sub(1);
	}
	m_membershipChanges.fetch_add(1, std::memory_order_release);
}

namespace
{
InitFunction g_clientRegistry(
    [] {
	    // Gives each new server instance its own registry, which the connect methods later fetch
	    // from the instance.
	    ServerInstanceBase::OnServerCreate.Connect(
	        [](ServerInstanceBase* instance) { instance->SetComponent(MakeRef<ClientRegistry>()); }, -1000);
    },
    150);
}
}
