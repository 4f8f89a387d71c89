/*
 * Holds one client's state on the server: its net id, peer, identifiers, attached data and when it
 * was last touched. The connection setters store the new value first and raise the matching event
 * after, so handlers already see it. Traffic goes through the ClientSender given at construction,
 * addressed by peer, where 0 means none. A change to the net id or the identifiers rebuilds the
 * cached principals that GetPrincipals walks.
 */
#include "clients/Client.h"

#include "ServerClock.h"

#include <fmt/format.h>

ky::client_pool ky::clientPool;

namespace ky
{
namespace
{
constexpr int64_t kNeverConnectedTimeoutMs = 120000;
constexpr int64_t kConnectedTimeoutMs = 60000;

int64_t Now()
{
	return msec().count();
}
}

Client::Client(const std::string& guid, ClientSender& sender)
    : m_firstSeen(Now()), m_lastSeen(m_firstSeen), m_guid(guid), m_sender(sender)
{
}

Client::~Client()
{
	if (int32_t peer = m_peer.load())
	{
		m_sender.ResetPeer(peer);
	}
}

void Client::SetNetId(uint32_t netId)
{
	uint32_t previous = m_netId;
	m_previousNetId = previous;
	m_netId = netId;
	OnNetIdAssigned(previous);
	UpdateCachedPrincipalValues();
}

void Client::SetPeer(int32_t peer, const net::PeerAddress& address)
{
	// The exchange hands the old peer to one caller only. Setting the same peer again must not
	// reset it, as that connection is still in use.
	if (int32_t old = m_peer.exchange(peer); old != 0 && old != peer)
	{
		m_sender.ResetPeer(old);
	}
	m_address = address;
	OnPeerAssigned();
}

void Client::SetTcpEndPoint(const std::string& endPoint)
{
	m_tcpEndPoint = endPoint;
	OnTcpEndPointAssigned();
}

void Client::SetConnectionToken(const std::string& token)
{
	m_connectionToken = token;
	OnConnectionTokenAssigned();
}

void Client::Touch()
{
	m_lastSeen = Now();
}

uint32_t Client::GetSecondsOnline() const
{
	// Measured to the last Touch, not to the present: first seen at 1000 ms and last at 4900 ms
	// gives 3.
	return static_cast<uint32_t>((m_lastSeen.load() - m_firstSeen) / 1000);
}

void Client::AddIdentifier(const std::string& identifier)
{
	m_identifiers.push_back(identifier);
	UpdateCachedPrincipalValues();
}

// Until it has connected, a client is allowed 120 seconds of silence, unless its `canBeDead` data
// is true. Once connected, or with that set, it is dead as soon as its peer is gone, or after 60
// seconds of silence.
bool Client::IsDead()
{
	int64_t silent = Now() - m_lastSeen.load();
	if (!HasConnected())
	{
		auto canBeDead = GetData("canBeDead");
		if (!canBeDead || !AnyCast<bool>(canBeDead))
		{
			return silent > kNeverConnectedTimeoutMs;
		}
	}
	if (GetPing() == -1)
	{
		return true;
	}
	return silent > kConnectedTimeoutMs;
}

int Client::GetPing()
{
	NetPeerStorage storage;
	m_sender.GetPeer(GetPeer(), storage);
	return storage.HasObject() ? storage->GetPing() : -1;
}

void Client::SendPacket(int channel, const net::Buffer& buffer, NetPacketType type)
{
	int32_t peer = m_peer.load();
	if (peer == 0)
	{
		return;
	}
	m_sender.QueuePacket(peer, channel, buffer, type);
	if (m_sendMetrics)
	{
		m_sendMetrics(this, channel, buffer, type);
	}
}

void Client::SetDataRaw(const std::string& key, const std::shared_ptr<AnyBase>& value)
{
	std::unique_lock lock(m_dataLock);
	m_data[key] = value;
}

std::shared_ptr<AnyBase> Client::GetData(const std::string& key)
{
	std::shared_lock lock(m_dataLock);
	auto it = m_data.find(key);
	return it != m_data.end() ? it->second : nullptr;
}

std::shared_ptr<GameStateClientData> Client::GetSyncData()
{
	std::shared_lock lock(m_syncDataLock);
	return m_syncData;
}

void Client::SetSyncData(const std::shared_ptr<GameStateClientData>& data)
{
	std::unique_lock lock(m_syncDataLock);
	m_syncData = data;
	// Stored inside the lock, so that two writers cannot leave the raw pointer and the shared one
	// on different objects.
	m_syncDataPointer.store(data.get(), std::memory_order_release);
}

std::unique_lock<std::mutex> Client::AcquireSyncDataCreationLock()
{
	return std::unique_lock(m_syncDataCreationMutex);
}

std::unique_ptr<se::ScopedPrincipalSource> Client::EnterPrincipalScope()
{
	return std::make_unique<se::ScopedPrincipalSource>(this);
}

void Client::GetPrincipals(const std::function<bool(const se::Principal&)>& visitor)
{
	for (const se::Principal& principal : m_principals)
	{
		if (visitor(principal))
		{
			return;
		}
	}
}

void Client::UpdateCachedPrincipalValues()
{
	m_principals.clear();
	for (const std::string& identifier : m_identifiers)
	{
		m_principals.emplace_back(fmt::format("identifier.{}", identifier));
	}
	// Added even when there are no identifiers; net id 7 gives `player.7`.
	m_principals.emplace_back(fmt::format("player.{}", m_netId));
}
}
