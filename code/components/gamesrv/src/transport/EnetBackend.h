#pragma once

// ky::GameServerNetImplENet: the game channel's backend on the server's own
// ENet. One host per UDP endpoint; a CONNECT is admitted only when its data
// names a registered connection token (the connect gate); peers get ids from
// 2 up, never reused; a peer that times out leaves a summary of what it
// still owed.
//
// Threads: the hosts, the peer maps, the gate and the summaries belong to
// svNetwork. Changes asked from other threads are run there (and waited
// for); the peer handles other threads make read the views (PeerViews.h) of
// each peer's ping, variance and address that svNetwork writes as the peer
// connects and as its round trip changes.
// A host is serviced at each Process and when datagrams reach its socket.
//
// A peer that stops reading keeps every reliable packet sent to it until it
// acknowledges them: once more than sv_reliableBacklogBytes of them wait,
// its next one is refused and its client dropped, so one such peer neither
// fills the server's memory nor makes every service walk its queue.

#include "core/NetBackend.h"
#include "transport/PeerViews.h"

#include "enet/Enet.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

template <typename T>
class ConVar;

namespace ky
{
class GameServer;

class GameServerNetImplENet final : public GameServerDevUved
{
public:
	explicit GameServerNetImplENet(GameServer* server);
	~GameServerNetImplENet() override;

	void Process() override;
	void GetPeer(int32_t id, NetPeerStorage& storage) override;
	void ResetPeer(int32_t id) override;
	void SendPacket(int32_t peer, int32_t channel, const net::Buffer& buffer, NetPacketType type) override;
	void SendOutOfBand(const net::PeerAddress& to, std::string_view data, bool prefix) override;
	bool CreateUdpHost(const net::PeerAddress& address) override;
	void AddRawInterceptor(RawInterceptor&& interceptor) override;
	int32_t GetClientVersion() override { return 2; }
	TimeoutInfo TakeTimeoutInfo(int32_t peer) override;
	bool RunsOnNetworkLoop() override { return true; }

	// Any thread.
	const PeerViews& Views() const { return m_views; }
	// Any thread: runs on svNetwork, at once when called there.
	void RunOnNetwork(std::function<void()>&& work);

	// svNetwork.
	void OnConnectAccepted(int32_t id);
	void ForceDisconnect(uint32_t netId);

	// svNetwork: one host's datagrams and events, at its socket's arrivals
	// and at every Process.
	void ServiceHost(enet::ENetHost* host);

	// svNetwork, from the host hooks.
	bool AdmitConnect(const enet::ENetAddress& from, uint32_t tokenHash);
	void RecordTimeout(enet::ENetPeer* peer);
	bool Intercept(enet::ENetHost* host);

private:
	struct GateEntry
	{
		uint8_t firstHost[16];
		uint64_t attempts = 0;
	};

	enet::ENetPeer* FindPeer(int32_t id) const;
	// Whether the peer may take another reliable packet; a peer that may
	// not is reported to the host once.
	bool AdmitReliable(int32_t id, const enet::ENetPeer& peer);
	void OnConnect(enet::ENetPeer* peer, uint32_t tokenHash);
	void Forget(int32_t id);
	// The views of the host's peers whose round trip changed.
	void RefreshChangedViews(enet::ENetHost* host);

	GameServer* m_server;

	std::vector<enet::ENetHost*> m_hosts;
	int32_t m_nextPeerId = 1;
	std::unordered_map<int32_t, enet::ENetPeer*> m_peersById;
	// The peers of recent ids, in the cell of each id's low bits: ids count
	// up, so a crowd's live ones have cells of their own and every packet
	// sent finds its peer in one read; an id whose cell a later one took is
	// found in the map.
	struct CachedPeer
	{
		int32_t id = 0;
		enet::ENetPeer* peer = nullptr;
	};
	static constexpr size_t kPeerCacheCells = 4096;
	std::array<CachedPeer, kPeerCacheCells> m_peerCache;
	std::unordered_map<int32_t, uint32_t> m_tokenById;
	std::unordered_map<uint32_t, GateEntry> m_gate;
	std::unordered_map<int32_t, TimeoutInfo> m_timeouts;
	std::vector<RawInterceptor> m_interceptors;
	// Peers whose backlog passed the bound, until they are forgotten.
	std::unordered_set<int32_t> m_backlogFull;
	std::unique_ptr<ConVar<int>> m_backlogSetting;

	// Written by svNetwork, read by any thread.
	PeerViews m_views;
};

// The ENet backend of the server: one host per UDP endpoint, all on
// svNetwork.
fwRefContainer<GameServerDevUved> CreateEnetNetBackend(GameServer* server);

// The address forms of the backend and its ENet: IPv4 becomes IPv4-mapped.
enet::ENetAddress ToEnetAddress(const net::PeerAddress& address);
net::PeerAddress FromEnetAddress(const enet::ENetAddress& address);
}
