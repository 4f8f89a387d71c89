#pragma once

// ky::Client: the server's record of one connecting or connected player:
// identity, network binding, liveness times, a typed data map, the entity
// state's sync data and the player's principals. Clients live in
// ky::clientPool and are held through ky::ClientRef.
//
// Threads: the handshake and the game channel's acceptance write the plain
// fields; the main, network and sync loops read them. The data map and the
// sync data have locks of their own. The peer id is atomic, since the
// network thread replaces it while every thread reads it; the last-seen time
// is atomic for the same reason. A replaced or dropped peer is reset on the
// network thread. Everything the client sends, and every question about its
// peer, goes through the sender it was made with.

#include "clients/ClientData.h"
#include "core/ClientSender.h"
#include "core/ClientRef.h"
#include "ComponentHolder.h"
#include "KyExport.h"
#include "core/NetBackend.h"
#include "NetBuffer.h"
#include "core/ObjectPool.h"
#include "PeerAddress.h"
#include "core/SharedReference.h"
#include "fwEvent.h"

#include "se/Security.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ky
{
class GameStateClientData;

class KY_EXPORT Client : public ComponentHolderImpl<Client>, public se::PrincipalSource
{
public:
	using SendMetricsCallback = void (*)(Client* client, int channel, const net::Buffer& buffer, NetPacketType type);
	using RecvMetricsCallback = void (*)(Client* client, uint32_t messageType, net::Buffer& buffer);

	Client(const std::string& guid, ClientSender& sender);
	~Client() override;

	Client(const Client&) = delete;
	Client& operator=(const Client&) = delete;

	const std::string& GetGuid() const { return m_guid; }

	// Net ids: 1 to 0xFFFE a joined player's, 0xFFFF none, and from
	// kFirstTemporaryNetId a connecting player's own until it joins, so that
	// scripts can name it while it is admitted.
	static constexpr uint32_t kFirstTemporaryNetId = 0x10000;
	static constexpr uint32_t kLastTemporaryNetId = 0x7FFFFFFF;

	uint32_t GetNetId() const { return m_netId; }
	bool HasNetId() const { return m_netId != 0xFFFF; }
	bool HasConnected() const { return m_netId < 0xFFFF; }
	void SetNetId(uint32_t netId);
	uint32_t GetPreviousNetId() const { return m_previousNetId; }
	bool HasPreviousNetId() const { return m_previousNetId != 0xFFFF; }

	uint32_t GetSlotId() const { return m_slotId; }
	void SetSlotId(uint32_t slotId) { m_slotId = slotId; }
	bool HasSlotId() const { return m_slotId != 0xFFFFFFFF; }

	uint32_t GetDevUved() const { return m_netBase; }
	void SetDevUved(uint32_t netBase) { m_netBase = netBase; }

	// 0 when the client has no peer.
	int32_t GetPeer() const { return m_peer.load(); }
	// The previous peer, if any, is reset on the network thread.
	void SetPeer(int32_t peer, const net::PeerAddress& address);
	const net::PeerAddress& GetAddress() const { return m_address; }

	const std::string& GetName() const { return m_name; }
	void SetName(const std::string& name) { m_name = name; }

	const std::string& GetTcpEndPoint() const { return m_tcpEndPoint; }
	void SetTcpEndPoint(const std::string& endPoint);

	const std::string& GetConnectionToken() const { return m_connectionToken; }
	void SetConnectionToken(const std::string& token);

	std::chrono::milliseconds GetFirstSeen() const { return std::chrono::milliseconds(m_firstSeen); }
	std::chrono::milliseconds GetLastSeen() const { return std::chrono::milliseconds(m_lastSeen.load()); }
	void Touch();
	uint32_t GetSecondsOnline() const;

	const std::vector<std::string>& GetIdentifiers() const { return m_identifiers; }
	void AddIdentifier(const std::string& identifier);
	const std::vector<std::string>& GetTokens() const { return m_tokens; }
	void AddToken(const std::string& token) { m_tokens.push_back(token); }

	bool HasRouted() const { return m_routed; }
	void SetHasRouted() { m_routed = true; }
	bool IsDropping() const { return m_dropping.load(); }
	// For a walk of many clients that will soon ask IsDropping of this one.
	void PrefetchDropping() const { __builtin_prefetch(&m_dropping); }
	void SetDropping() { m_dropping = true; }
	// True for the one caller that set the flag.
	bool MarkDropping() { return !m_dropping.exchange(true); }

	// Never connected: dead 120 s after the last touch, unless "canBeDead"
	// says the backend decides. Otherwise dead when the backend no longer
	// knows the peer, or 60 s after the last touch.
	bool IsDead();

	// The backend's ping of the peer in ms; -1 when it does not know it.
	int GetPing();

	// Nothing without a peer.
	void SendPacket(int channel, const net::Buffer& buffer, NetPacketType type);
	// What carries this client's packets: for a send that counts no metrics.
	ClientSender& GetSender() const { return m_sender; }

	SendMetricsCallback GetNetworkMetricsSendCallback() const { return m_sendMetrics; }
	void SetNetworkMetricsSendCallback(SendMetricsCallback callback) { m_sendMetrics = callback; }
	RecvMetricsCallback GetNetworkMetricsRecvCallback() const { return m_recvMetrics; }
	void SetNetworkMetricsRecvCallback(RecvMetricsCallback callback) { m_recvMetrics = callback; }

	void SetDataRaw(const std::string& key, const std::shared_ptr<AnyBase>& value);
	// Empty when the key is absent.
	std::shared_ptr<AnyBase> GetData(const std::string& key);

	template<typename T>
	void SetData(const std::string& key, const T& value)
	{
		SetDataRaw(key, std::make_shared<AnyHolder<T>>(value));
	}

	std::shared_ptr<GameStateClientData> GetSyncData();
	// Set once: the data stays until the client goes.
	void SetSyncData(const std::shared_ptr<GameStateClientData>& data);
	// The data without the lock or a count of its own, null until it is
	// set: it holds while the caller holds the client. Every world tick pass
	// asks it several times of every client.
	GameStateClientData* SyncDataPointer() const { return m_syncDataPointer.load(std::memory_order_acquire); }
	// Held while creating the sync data, so a client never gets two.
	std::unique_lock<std::mutex> AcquireSyncDataCreationLock();
	// Asks for the lines of what every world tick pass reads of the client
	// (its slot, net id, peer, last sighting and sync data), for a walk of
	// many clients that comes to this one soon. Inlined early: as a call of
	// its own, a function of prefetches alone is taken for one without
	// effect and left out.
	[[gnu::always_inline]] void PrefetchPassFields() const
	{
		__builtin_prefetch(&m_lastSeen);
		__builtin_prefetch(&m_slotId);
		__builtin_prefetch(&m_peer);
		__builtin_prefetch(&m_syncDataPointer);
	}

	// The client's principals count for access checks on this thread until
	// the returned scope ends.
	std::unique_ptr<se::ScopedPrincipalSource> EnterPrincipalScope();
	void GetPrincipals(const std::function<bool(const se::Principal&)>& visitor) override;

	fwEvent<uint32_t> OnNetIdAssigned;
	fwEvent<> OnPeerAssigned;
	fwEvent<> OnTcpEndPointAssigned;
	fwEvent<> OnConnectionTokenAssigned;
	fwEvent<> OnPlayerEntityCreated;
	fwEvent<> OnDropped;

private:
	void UpdateCachedPrincipalValues();

	std::string m_connectionToken;
	net::PeerAddress m_address;
	int64_t m_firstSeen;
	// Seen when made: the drop sweep may come upon a record between its
	// making and the handshake's first touch.
	std::atomic<int64_t> m_lastSeen;
	std::string m_guid;
	std::vector<std::string> m_identifiers;
	std::vector<std::string> m_tokens;
	uint32_t m_netId = 0xFFFF;
	uint32_t m_previousNetId = 0xFFFF;
	uint32_t m_slotId = 0xFFFFFFFF;
	uint32_t m_netBase = 0xFFFFFFFF;
	std::string m_name;
	std::string m_tcpEndPoint;
	std::atomic<int32_t> m_peer{0};
	// Given by the maker and never changed, so any thread reads it. It
	// outlives the client: the game server of the instance, whose clients
	// are dropped before it goes, or the silent sender, which lives for the
	// whole process.
	ClientSender& m_sender;

	std::shared_mutex m_syncDataLock;
	std::shared_ptr<GameStateClientData> m_syncData;
	std::atomic<GameStateClientData*> m_syncDataPointer{nullptr};
	std::mutex m_syncDataCreationMutex;

	bool m_routed = false;

	std::shared_mutex m_dataLock;
	std::unordered_map<std::string, std::shared_ptr<AnyBase>> m_data;

	std::list<se::Principal> m_principals;
	std::atomic<bool> m_dropping{false};
	SendMetricsCallback m_sendMetrics = nullptr;
	RecvMetricsCallback m_recvMetrics = nullptr;
};

}
