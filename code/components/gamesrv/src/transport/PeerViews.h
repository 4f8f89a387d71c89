#pragma once

// What other threads see of the ENet backend's peers: each one's round-trip
// time, its variance and its address, as svNetwork last wrote them. Readers
// on every thread ask far more often than svNetwork writes: the frame and
// the world pass look at every client's peer 20 and 41 times a second, from
// several threads at once, while svNetwork writes at a connect, a change of
// round trip and a disconnect. So a reader takes no lock and writes nothing
// shared: the round trips lie in one array sorted by peer id, searched under
// a sequence number that svNetwork makes odd while it moves entries (a
// disconnect, a growth); a reader that saw it move looks again. Buffers that
// a growth replaced stay until the views go, so a reader never reads freed
// memory. Addresses, asked for far less often, are kept under a lock.
//
// Threads: written by svNetwork alone, read by any.

#include "KyExport.h"
#include "PeerAddress.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace ky
{
class KY_EXPORT PeerViews
{
public:
	struct View
	{
		int32_t ping;
		int32_t pingVariance;
		net::PeerAddress address;
	};

	PeerViews();

	// svNetwork.
	void Set(int32_t id, const View& view);
	// svNetwork; nothing for an id without a view.
	void SetRoundTrip(int32_t id, int32_t ping, int32_t pingVariance);
	// svNetwork.
	void Erase(int32_t id);

	std::optional<int32_t> Ping(int32_t id) const;
	std::optional<int32_t> PingVariance(int32_t id) const;
	std::optional<net::PeerAddress> Address(int32_t id) const;

private:
	struct Entry
	{
		std::atomic<int32_t> id{0};
		std::atomic<int32_t> ping{0};
		std::atomic<int32_t> pingVariance{0};
	};

	struct RoundTrip
	{
		int32_t ping;
		int32_t pingVariance;
	};

	std::optional<RoundTrip> ReadRoundTrip(int32_t id) const;
	// The place of `id` in entries sorted by id, or of the first after it.
	static size_t LowerBound(const Entry* entries, size_t size, int32_t id);
	// svNetwork: LowerBound in the entries as they stand.
	size_t PlaceOf(int32_t id) const;
	void Grow();

	std::atomic<uint32_t> m_sequence{0};
	std::atomic<Entry*> m_entries{nullptr};
	std::atomic<size_t> m_size{0};
	// svNetwork's.
	size_t m_capacity = 0;
	std::vector<std::unique_ptr<Entry[]>> m_buffers;

	mutable std::shared_mutex m_addressLock;
	std::unordered_map<int32_t, net::PeerAddress> m_addresses;
};
}
