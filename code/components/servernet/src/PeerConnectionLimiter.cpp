/*
 * Decides whether a new TCP connection is accepted, by counting the open ones of each remote
 * address. An accepted attempt stores the peer's port under its address, and the matching close
 * takes it out again. Exempt peers bypass the table, while a block is a flag on the address's
 * entry; one mutex guards the table.
 */
#include "PeerConnectionLimiter.h"

#include "Hashing.h"
#include "ProxyAddress.h"

#include <netinet/in.h>

#include <algorithm>

namespace ky
{
size_t PeerConnectionLimiter::KeyHash::operator()(const Key& key) const
{
	return HashFnv1a(std::string_view(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size())) ^
	       static_cast<size_t>(key.family);
}

PeerConnectionLimiter::Key PeerConnectionLimiter::MakeKey(const net::PeerAddress& peer)
{
	// Peers of families other than IPv4 and IPv6 all share this default key, and so one count.
	Key key;
	int family = peer.GetAddressFamily();
	if (family == AF_INET || family == AF_INET6)
	{
		key.family = family;
		key.bytes = peer.GetHostBytes();
	}
	return key;
}

bool PeerConnectionLimiter::IsIpv4Loopback(const net::PeerAddress& peer)
{
	return peer.GetAddressFamily() == AF_INET && peer.GetHostBytes()[0] == 127;
}

bool PeerConnectionLimiter::IsExempt(const net::PeerAddress& peer)
{
	// 127.0.0.0/8 stays exempt whatever the proxy list says, so it is asked
	// first: the list is behind a lock every accepting thread takes. ::1 is
	// exempt only through the list.
	return IsIpv4Loopback(peer) || IsProxyAddress(peer);
}

bool PeerConnectionLimiter::OnConnectionAttempt(const net::PeerAddress& peer)
{
	if (IsExempt(peer))
	{
		return true;
	}

	Key key = MakeKey(peer);
	int32_t limit = GetLimit();
	std::lock_guard lock(m_lock);
	auto found = m_entries.find(key);
	if (found != m_entries.end() && found->second.blocked)
	{
		return false;
	}
	// Checked and recorded under the same lock, so two threads cannot both take the last place:
	// with limit 16 and 15 open, one gets in.
	size_t open = found != m_entries.end() ? found->second.ports.size() : 0;
	if (limit <= 0 || open >= static_cast<size_t>(limit))
	{
		return false;
	}
	// The entry is created only on acceptance, so refused attempts do not grow the table.
	m_entries[key].ports.push_back(static_cast<uint16_t>(peer.GetPort()));
	return true;
}

void PeerConnectionLimiter::OnConnectionClosed(const net::PeerAddress& peer)
{
	// Never counted, whenever it arrived: nothing to look up under the lock.
	if (IsIpv4Loopback(peer))
	{
		return;
	}
	Key key = MakeKey(peer);
	auto port = static_cast<uint16_t>(peer.GetPort());
	std::lock_guard lock(m_lock);
	auto found = m_entries.find(key);
	if (found == m_entries.end())
	{
		return;
	}
	auto& ports = found->second.ports;
	if (auto it = std::find(ports.begin(), ports.end(), port); it != ports.end())
	{
		ports.erase(it);
	}
	// A blocked entry stays even with no ports, since erasing it would lift the block.
	if (ports.empty() && !found->second.blocked)
	{
		m_entries.erase(found);
	}
}

void PeerConnectionLimiter::BlockPeer(const net::PeerAddress& peer)
{
	Key key = MakeKey(peer);
	std::lock_guard lock(m_lock);
	// Creates the entry when the address has never connected, so it can be blocked in advance.
	m_entries[key].blocked = true;
}

int32_t PeerConnectionLimiter::GetOpenConnections(const net::PeerAddress& peer)
{
	Key key = MakeKey(peer);
	std::lock_guard lock(m_lock);
	auto found = m_entries.find(key);
	return found != m_entries.end() ? static_cast<int32_t>(found->second.ports.size()) : 0;
}

size_t PeerConnectionLimiter::GetTrackedAddresses()
{
	std::lock_guard lock(m_lock);
	return m_entries.size();
}
}
