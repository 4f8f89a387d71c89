#pragma once

// Open TCP connections per remote address, and the refusal of those over the
// limit. Loopback IPv4 peers and trusted proxies are let through without
// being counted.
//
// Each counted connection is remembered by its remote port, so the close of
// a connection that was never counted (a proxy, a loopback peer, one the
// proxy list covered when it arrived) changes nothing, a count cannot go
// below zero, and an address is forgotten as soon as it has no counted
// connection left and is not blocked: the table holds only live addresses.
//
// Addresses are told apart by family as well as bytes, so an IPv6 peer can
// never share the count of an IPv4 one.

#include "PeerAddress.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ky
{
class PeerConnectionLimiter
{
public:
	static constexpr int32_t kDefaultLimit = 16;

	// The accept filter: true accepts (and counts, unless exempt).
	bool OnConnectionAttempt(const net::PeerAddress& peer);
	void OnConnectionClosed(const net::PeerAddress& peer);

	// Every later connection from the address is refused; open ones stay.
	void BlockPeer(const net::PeerAddress& peer);

	// Any thread; a limit of 0 or below refuses every counted connection.
	void SetLimit(int32_t limit) { m_limit.store(limit, std::memory_order_relaxed); }
	int32_t GetLimit() const { return m_limit.load(std::memory_order_relaxed); }

	// Counted open connections of the address.
	int32_t GetOpenConnections(const net::PeerAddress& peer);
	// Addresses the table holds.
	size_t GetTrackedAddresses();

private:
	struct Key
	{
		int family = 0;
		std::array<uint8_t, 16> bytes{};

		bool operator==(const Key& other) const = default;
	};

	struct KeyHash
	{
		size_t operator()(const Key& key) const;
	};

	struct Entry
	{
		// Remote ports of the counted connections; one per connection.
		std::vector<uint16_t> ports;
		bool blocked = false;
	};

	static Key MakeKey(const net::PeerAddress& peer);
	static bool IsIpv4Loopback(const net::PeerAddress& peer);
	static bool IsExempt(const net::PeerAddress& peer);

	std::atomic<int32_t> m_limit{kDefaultLimit};
	// Guards m_entries. Owned by the limiter; taken by the TCP stack's worker
	// loop threads (accept and close) and by any thread that blocks a peer.
	// Held only for a table lookup and a vector change.
	std::mutex m_lock;
	std::unordered_map<Key, Entry, KeyHash> m_entries;
};
}
