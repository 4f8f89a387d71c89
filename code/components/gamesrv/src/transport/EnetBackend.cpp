#include "transport/EnetBackend.h"

#include "core/GameServer.h"
#include "ServerInstanceBase.h"
#include "core/CallbackList.h"
#include "core/ObjectPool.h"

#include "console/Console.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleContext.h"
#include "console/ConVar.h"

#include "enet/Commands.h"

#include <netinet/in.h>
#include <uv.h>

#include <atomic>
#include <cstring>
#include <future>
#include <limits>
#include <map>
#include <memory>

namespace ky
{
using namespace enet;

namespace
{
constexpr size_t kPeersPerHost = 2081;
constexpr size_t kChannels = 2;

// Sixteen events of 1 MiB waiting for one player. A peer takes packets
// until what waits for it is past the bound, so one event larger than the
// bound drops no one by itself.
constexpr int kDefaultReliableBacklogBytes = 16 * 1024 * 1024;
// The least the setting takes: a few of the server's own packets waiting
// for a player that reads would pass a lower bound.
constexpr int kLeastReliableBacklogBytes = 65536;
// Set by the console's thread, read by svNetwork. One server per process;
// a test's servers share the default.
std::atomic<int> g_reliableBacklogBytes{kDefaultReliableBacklogBytes};

void FollowBacklogSetting(internal::ConsoleVariableEntry<int>* entry)
{
	g_reliableBacklogBytes = entry->GetValue();
}

// Keeps a sent packet's bytes alive until ENet is done with it.
using SendHolder = net::Buffer;
object_pool<SendHolder, 1048576> g_sendHolders;

void ReleaseSendHolder(ENetPacket* packet)
{
	auto* holder = static_cast<SendHolder*>(packet->userData);
	holder->~SendHolder();
	g_sendHolders.Release(holder);
}

// svNetwork only: lets the host hooks find their backend. Entries stay.
std::map<ENetHost*, GameServerNetImplENet*> g_backendOfHost;

GameServerNetImplENet* BackendOf(ENetHost* host)
{
	return g_backendOfHost.at(host);
}

bool ConnectGate(ENetHost* host, const ENetAddress& from, uint32_t data)
{
	return BackendOf(host)->AdmitConnect(from, data);
}

void TimeoutHook(ENetHost* host, ENetPeer* peer, ENetOutgoingCommand*, uint32_t)
{
	BackendOf(host)->RecordTimeout(peer);
}

int InterceptHook(ENetHost* host, ENetEvent*)
{
	return BackendOf(host)->Intercept(host) ? 1 : 0;
}

void OnDatagramsArrived(void* context)
{
	auto* host = static_cast<ENetHost*>(context);
	BackendOf(host)->ServiceHost(host);
}

int32_t IdOf(const ENetPeer* peer)
{
	return static_cast<int32_t>(reinterpret_cast<intptr_t>(peer->data));
}

// What a backend peer id answers to the server: the view svNetwork keeps
// of it, or the defaults of a peer that is gone.
class NetPeerImplENet final : public NetPeerBase
{
public:
	NetPeerImplENet(int32_t id, GameServerNetImplENet* backend) : m_id(id), m_backend(backend) {}

	int32_t GetId() override { return m_id; }

	int32_t GetPing() override { return m_backend->Views().Ping(m_id).value_or(-1); }

	int32_t GetPingVariance() override { return m_backend->Views().PingVariance(m_id).value_or(0); }

	net::PeerAddress GetAddress() override
	{
		if (auto address = m_backend->Views().Address(m_id))
		{
			return *address;
		}
		return net::PeerAddress::FromString("127.0.0.1", 30120, net::PeerAddress::LookupType::NumericOnly)
		    .value_or(net::PeerAddress());
	}

	void OnConnectAccepted() override
	{
		GameServerNetImplENet* backend = m_backend;
		int32_t id = m_id;
		backend->RunOnNetwork([backend, id] { backend->OnConnectAccepted(id); });
	}

private:
	int32_t m_id;
	GameServerNetImplENet* m_backend;
};
static_assert(sizeof(NetPeerImplENet) <= 32 && alignof(NetPeerImplENet) <= 8);

PeerViews::View ViewOf(const ENetPeer& peer)
{
	return {static_cast<int32_t>(peer.roundTripTime), static_cast<int32_t>(peer.roundTripTimeVariance),
	        FromEnetAddress(peer.address)};
}

// Registered once per process, bound to the first backend.
std::unique_ptr<ConsoleCommand> g_forceDisconnect;
}

ENetAddress ToEnetAddress(const net::PeerAddress& address)
{
	ENetAddress result{};
	const sockaddr* raw = address.GetSocketAddress();
	if (raw->sa_family == AF_INET)
	{
		auto* v4 = reinterpret_cast<const sockaddr_in*>(raw);
		result.host[10] = 0xFF;
		result.host[11] = 0xFF;
		std::memcpy(result.host + 12, &v4->sin_addr, 4);
		result.port = ntohs(v4->sin_port);
	}
	else if (raw->sa_family == AF_INET6)
	{
		auto* v6 = reinterpret_cast<const sockaddr_in6*>(raw);
		std::memcpy(result.host, &v6->sin6_addr, 16);
		result.port = ntohs(v6->sin6_port);
		result.scopeId = static_cast<uint16_t>(v6->sin6_scope_id);
	}
	return result;
}

net::PeerAddress FromEnetAddress(const ENetAddress& address)
{
	sockaddr_in6 v6{};
	v6.sin6_family = AF_INET6;
	v6.sin6_port = htons(address.port);
	std::memcpy(&v6.sin6_addr, address.host, 16);
	v6.sin6_scope_id = address.scopeId;
	return net::PeerAddress(reinterpret_cast<const sockaddr*>(&v6), sizeof(v6));
}

GameServerNetImplENet::GameServerNetImplENet(GameServer* server) : m_server(server)
{
	m_backlogSetting = std::make_unique<ConVar<int>>(server->GetInstance()->GetComponent<console::Context>().GetRef(),
	                                                 "sv_reliableBacklogBytes", ConVar_None,
	                                                 kDefaultReliableBacklogBytes, nullptr, &FollowBacklogSetting);
	m_backlogSetting->GetHelper()->SetConstraints(kLeastReliableBacklogBytes, std::numeric_limits<int>::max());
	// A value the command line set before the setting existed.
	g_reliableBacklogBytes = m_backlogSetting->GetValue();
	if (!g_forceDisconnect)
	{
		g_forceDisconnect = std::make_unique<ConsoleCommand>(
		    server->GetInstance()->GetComponent<console::Context>().GetRef(), "force_enet_disconnect",
		    [this](int netId) { RunOnNetwork([this, netId] { ForceDisconnect(static_cast<uint32_t>(netId)); }); });
	}
}

GameServerNetImplENet::~GameServerNetImplENet()
{
	for (ENetHost* host : m_hosts)
	{
		enet_host_destroy(host);
	}
}

void GameServerNetImplENet::RunOnNetwork(std::function<void()>&& work)
{
	// On svNetwork the list runs the work at once.
	std::promise<void> done;
	auto finished = done.get_future();
	m_server->GetCallbackList(LoopId::Network).Add([&] {
		work();
		done.set_value();
	});
	finished.wait();
}

bool GameServerNetImplENet::CreateUdpHost(const net::PeerAddress& address)
{
	ENetAddress bind = ToEnetAddress(address);
	int bindError = 0;
	ENetHost* host = enet_host_create(&bind, kPeersPerHost, kChannels, 0, 0, &bindError);
	if (!host)
	{
		// The caller's message says only that the address could not be
		// bound; which error it was tells a port held elsewhere from a
		// limit of this machine.
		if (bindError < 0)
		{
			console::PrintError("gamesrv", "Binding UDP %s failed: %s.\n", address.ToString(), uv_strerror(bindError));
		}
		return false;
	}
	g_backendOfHost[host] = this;
	host->intercept = &InterceptHook;
	host->timeoutHook = &TimeoutHook;
	host->connectGate = &ConnectGate;
	// Voice and queries are answered, and game packets routed, as their
	// datagrams arrive; the tick is left the timers and what other threads
	// queued.
	enet_socket_set_arrival(host->socket, &OnDatagramsArrived, host);
	m_hosts.push_back(host);
	return true;
}

void GameServerNetImplENet::AddRawInterceptor(RawInterceptor&& interceptor)
{
	m_interceptors.push_back(std::move(interceptor));
}

bool GameServerNetImplENet::Intercept(ENetHost* host)
{
	if (m_interceptors.empty())
	{
		return false;
	}
	net::PeerAddress from = FromEnetAddress(host->receivedAddress);
	const std::chrono::milliseconds waited(enet_time_get() - enet_socket_received_at(host->socket));
	for (const RawInterceptor& interceptor : m_interceptors)
	{
		if (interceptor(host->receivedData, host->receivedDataLength, from, waited))
		{
			return true;
		}
	}
	return false;
}

bool GameServerNetImplENet::AdmitConnect(const ENetAddress& from, uint32_t tokenHash)
{
	NetBackendHost* clients = m_server->GetNetBackendHost();
	if (!clients || !clients->IsConnectionTokenKnown(tokenHash))
	{
		return false;
	}

	// A token admits its first CONNECT from anywhere and three more from the
	// same host; none while its peer is connected.
	GateEntry& entry = m_gate[tokenHash];
	if (entry.attempts == 0)
	{
		std::memcpy(entry.firstHost, from.host, 16);
		entry.attempts = 1;
		return true;
	}
	if (entry.attempts > 3)
	{
		++entry.attempts;
		return false;
	}
	++entry.attempts;
	return std::memcmp(entry.firstHost, from.host, 16) == 0;
}

void GameServerNetImplENet::Process()
{
	for (ENetHost* host : m_hosts)
	{
		ServiceHost(host);
	}
}

void GameServerNetImplENet::ServiceHost(ENetHost* host)
{
	ENetEvent event;
	while (enet_host_service(host, &event, 0) > 0)
	{
		switch (event.type)
		{
		case ENET_EVENT_TYPE_CONNECT:
			OnConnect(event.peer, event.data);
			break;
		case ENET_EVENT_TYPE_DISCONNECT:
			Forget(IdOf(event.peer));
			break;
		case ENET_EVENT_TYPE_RECEIVE:
		{
			if (NetBackendHost* host = m_server->GetNetBackendHost())
			{
				NetPeerImplENet peer(IdOf(event.peer), this);
				host->ReceivePacket(peer, event.packet->data, event.packet->dataLength);
			}
			enet_packet_destroy(event.packet);
			break;
		}
		default:
			break;
		}
	}
	RefreshChangedViews(host);
}

void GameServerNetImplENet::OnConnect(ENetPeer* peer, uint32_t tokenHash)
{
	int32_t id = ++m_nextPeerId;
	console::DPrintf("enet", "Peer %s connected to ENet (id %d).\n", FromEnetAddress(peer->address).ToString(), id);
	peer->data = reinterpret_cast<void*>(static_cast<intptr_t>(id));
	m_peersById.try_emplace(id, peer);
	m_peerCache[uint32_t(id) % kPeerCacheCells] = {id, peer};
	m_tokenById.try_emplace(id, tokenHash);
	m_gate[tokenHash].attempts = 9999;
	// The connect packet may come in the same Process call: the peer's
	// view must answer with its address and ping before that call ends, or
	// the client would be bound to no address and look dead to the frame.
	m_views.Set(id, ViewOf(*peer));
}

void GameServerNetImplENet::Forget(int32_t id)
{
	auto peer = m_peersById.find(id);
	if (peer == m_peersById.end())
	{
		return;
	}
	console::DPrintf("enet", "Peer %s disconnected from ENet.\n", FromEnetAddress(peer->second->address).ToString());
	m_peersById.erase(peer);
	m_backlogFull.erase(id);
	if (CachedPeer& cached = m_peerCache[uint32_t(id) % kPeerCacheCells]; cached.id == id)
	{
		cached = {};
	}
	if (auto token = m_tokenById.find(id); token != m_tokenById.end())
	{
		m_gate.erase(token->second);
		m_tokenById.erase(token);
	}
	m_views.Erase(id);
}

void GameServerNetImplENet::RefreshChangedViews(ENetHost* host)
{
	// The address is the one the peer connected from: the host takes no
	// datagram for the peer from any other.
	while (ENetPeer* peer = enet_host_take_changed_peer(host))
	{
		// A peer still connecting has no id yet (nor a view, which it gets
		// as it connects); the view of an id that is gone stays gone.
		if (int32_t id = IdOf(peer); id != 0)
		{
			m_views.SetRoundTrip(id, static_cast<int32_t>(peer->roundTripTime),
			                     static_cast<int32_t>(peer->roundTripTimeVariance));
		}
	}
}

ENetPeer* GameServerNetImplENet::FindPeer(int32_t id) const
{
	if (const CachedPeer& cached = m_peerCache[uint32_t(id) % kPeerCacheCells]; cached.id == id)
	{
		return cached.peer;
	}
	auto it = m_peersById.find(id);
	return it == m_peersById.end() ? nullptr : it->second;
}

void GameServerNetImplENet::GetPeer(int32_t id, NetPeerStorage& storage)
{
	storage.Construct<NetPeerImplENet>(id, this);
}

void GameServerNetImplENet::ResetPeer(int32_t id)
{
	ENetPeer* peer = FindPeer(id);
	if (!peer)
	{
		return;
	}
	Forget(id);
	enet_peer_reset(peer);
}

void GameServerNetImplENet::OnConnectAccepted(int32_t id)
{
	if (ENetPeer* peer = FindPeer(id))
	{
		// The throttle never falls, and only a reliable command unanswered
		// for 30 s drops the peer.
		enet_peer_throttle_configure(peer, 1000, 32, 0);
		enet_peer_timeout(peer, 10000000, 10000000, 30000);
	}
}

void GameServerNetImplENet::ForceDisconnect(uint32_t netId)
{
	NetBackendHost* clients = m_server->GetNetBackendHost();
	int32_t id = clients ? clients->FindPeerOfNetId(netId) : 0;
	if (id == 0)
	{
		return;
	}
	if (ENetPeer* peer = FindPeer(id))
	{
		enet_peer_disconnect(peer, 0);
	}
}

void GameServerNetImplENet::SendPacket(int32_t id, int32_t channel, const net::Buffer& buffer, NetPacketType type)
{
	ENetPeer* peer = FindPeer(id);
	const uint8_t* data = buffer.GetBuffer();
	size_t length = buffer.GetCurOffset();
	if (!peer || (!data && length != 0))
	{
		return;
	}

	const bool reliable = type == NetPacketType_Reliable;
	if (reliable && !AdmitReliable(id, *peer))
	{
		return;
	}

	uint32_t flags = ENET_PACKET_FLAG_NO_ALLOCATE | (reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
	ENetPacket* packet = enet_packet_create(data, length, flags);
	packet->userData = new (g_sendHolders.Allocate()) SendHolder(buffer);
	packet->freeCallback = &ReleaseSendHolder;
	if (enet_peer_send(peer, static_cast<uint8_t>(channel), packet) != 0)
	{
		// Refused (not connected, no such channel, too large): the holder
		// and the bytes go now, not with the peer.
		enet_packet_destroy(packet);
	}
}

bool GameServerNetImplENet::AdmitReliable(int32_t id, const ENetPeer& peer)
{
	const uint64_t waiting = peer.reliableDataWaiting;
	if (waiting <= static_cast<uint64_t>(g_reliableBacklogBytes.load()))
	{
		return true;
	}
	if (m_backlogFull.insert(id).second)
	{
		if (NetBackendHost* clients = m_server->GetNetBackendHost())
		{
			clients->OnReliableBacklogFull(id, waiting);
		}
	}
	return false;
}

void GameServerNetImplENet::SendOutOfBand(const net::PeerAddress& to, std::string_view data, bool prefix)
{
	ENetAddress address = ToEnetAddress(to);
	static const uint8_t kPrefix[4] = {0xFF, 0xFF, 0xFF, 0xFF};
	ENetBuffer buffers[2] = {{const_cast<uint8_t*>(kPrefix), 4}, {const_cast<char*>(data.data()), data.size()}};
	for (ENetHost* host : m_hosts)
	{
		enet_socket_send(host->socket, &address, prefix ? buffers : buffers + 1, prefix ? 2 : 1);
	}
}

fwRefContainer<GameServerDevUved> CreateEnetNetBackend(GameServer* server)
{
	return fwRefContainer<GameServerDevUved>(new GameServerNetImplENet(server));
}
}
