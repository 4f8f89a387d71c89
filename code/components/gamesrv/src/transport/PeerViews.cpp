/*
 * Keeps peers' round trips in an array sorted by id and their addresses in a separate locked map.
 * Set, SetRoundTrip and Erase change them from one writing thread, while Ping and PingVariance
 * read through ReadRoundTrip, which retries until the sequence number was even and unchanged
 * around its search. Appending a higher id leaves that number alone and publishes the entry
 * through the size; inserting in the middle, growing and erasing make it odd first and even again
 * afterwards.
 */
#include "transport/PeerViews.h"

#include <mutex>
#include <thread>

namespace ky
{
namespace
{
constexpr size_t kFirstCapacity = 64;
}

PeerViews::PeerViews()
{
	Grow();
}

// Returns the size when every id is smaller, so callers check the place before they compare the id
// there. With ids 2, 5, 9, looking for 6 gives 2 and looking for 10 gives 3.
size_t PeerViews::LowerBound(const Entry* entries, size_t size, int32_t id)
{
	size_t low = 0;
	size_t high = size;
	while (low < high)
	{
		const size_t middle = low + (high - low) / 2;
		if (entries[middle].id.load(std::memory_order_relaxed) < id)
		{
			low = middle + 1;
		}
		else
		{
			high = middle;
		}
	}
	return low;
}

size_t PeerViews::PlaceOf(int32_t id) const
{
	// Relaxed loads are enough here, as the calling thread is the one that writes these fields.
	return LowerBound(m_entries.load(std::memory_order_relaxed), m_size.load(std::memory_order_relaxed), id);
}

// Doubles the array, from 64 to 128 when the 65th peer arrives. It leaves the sequence number to
// its caller: Set has made it odd by then, and the constructor has no readers yet.
void PeerViews::Grow()
{
	const size_t capacity = m_capacity == 0 ? kFirstCapacity : m_capacity * 2;
	auto buffer = std::make_unique<Entry[]>(capacity);
	const Entry* old = m_entries.load(std::memory_order_relaxed);
	const size_t size = m_size.load(std::memory_order_relaxed);
	for (size_t i = 0; i < size; ++i)
	{
		buffer[i].id.store(old[i].id.load(std::memory_order_relaxed), std::memory_order_relaxed);
		buffer[i].ping.store(old[i].ping.load(std::memory_order_relaxed), std::memory_order_relaxed);
		buffer[i].pingVariance.store(old[i].pingVariance.load(std::memory_order_relaxed), std::memory_order_relaxed);
	}
	// Release, so that a reader who acquires the new pointer also sees the entries copied above.
	m_entries.store(buffer.get(), std::memory_order_release);
	// The replaced buffer stays in this list, because a reader may still be searching it; moving
	// the unique_ptr does not change the address just published.
	m_buffers.push_back(std::move(buffer));
	m_capacity = capacity;
}

void PeerViews::Set(int32_t id, const View& view)
{
	{
		// The lock covers the address map alone and is released before the entries change, so an
		// address can be visible slightly before its round trip.
		std::unique_lock lock(m_addressLock);
		m_addresses.insert_or_assign(id, view.address);
	}
	const size_t place = PlaceOf(id);
	const size_t size = m_size.load(std::memory_order_relaxed);
	Entry* entries = m_entries.load(std::memory_order_relaxed);
	if (place < size && entries[place].id.load(std::memory_order_relaxed) == id)
	{
		SetRoundTrip(id, view.ping, view.pingVariance);
		return;
	}
	// Ids count up: a new one goes last, and readers see it once the size
	// says so. One that does not, or a full buffer, moves entries.
	const bool moves = place != size || size == m_capacity;
	if (moves)
	{
		// The fence keeps the entry writes below from being seen ahead of the odd number: a reader
		// that picks up a moved value finds the sequence changed at its second look.
		m_sequence.fetch_add(1, std::memory_order_relaxed);
		std::atomic_thread_fence(std::memory_order_release);
		if (size == m_capacity)
		{
			Grow();
			entries = m_entries.load(std::memory_order_relaxed);
		}
		// Goes from the end down so that no entry is overwritten before it is copied. Inserting 4
		// into 2, 5, 7 moves 7 to slot 3 and 5 to slot 2, then frees slot 1 for the new id.
		for (size_t i = size; i > place; --i)
		{
			entries[i].id.store(entries[i - 1].id.load(std::memory_order_relaxed), std::memory_order_relaxed);
			entries[i].ping.store(entries[i - 1].ping.load(std::memory_order_relaxed), std::memory_order_relaxed);
			entries[i].pingVariance.store(entries[i - 1].pingVariance.load(std::memory_order_relaxed),
			                              std::memory_order_relaxed);
		}
	}
	entries[place].ping.store(view.ping, std::memory_order_relaxed);
	entries[place].pingVariance.store(view.pingVariance, std::memory_order_relaxed);
	entries[place].id.store(id, std::memory_order_relaxed);
	// Stored after the fields, with release: a reader that acquires the new size sees a complete
	// entry. Raising the size first would expose a half-written one.
	m_size.store(size + 1, std::memory_order_release);
	if (moves)
	{
		m_sequence.fetch_add(1, std::memory_order_release);
	}
}

// Leaves the sequence number alone, as no entry moves. A concurrent reader may pair a new ping
// with an old variance, but Ping and PingVariance each use just one of the two.
void PeerViews::SetRoundTrip(int32_t id, int32_t ping, int32_t pingVariance)
{
	const size_t place = PlaceOf(id);
	Entry* entries = m_entries.load(std::memory_order_relaxed);
	if (place < m_size.load(std::memory_order_relaxed) && entries[place].id.load(std::memory_order_relaxed) == id)
	{
		entries[place].ping.store(ping, std::memory_order_relaxed);
		entries[place].pingVariance.store(pingVariance, std::memory_order_relaxed);
	}
}

void PeerViews::Erase(int32_t id)
{
	{
		std::unique_lock lock(m_addressLock);
		m_addresses.erase(id);
	}
	const size_t place = PlaceOf(id);
	const size_t size = m_size.load(std::memory_order_relaxed);
	Entry* entries = m_entries.load(std::memory_order_relaxed);
	if (place == size || entries[place].id.load(std::memory_order_relaxed) != id)
	{
		return;
	}
	// Advanced even when the last entry goes and nothing moves: a later append rewrites that slot
	// without touching the number, and a reader still holding the old size has to notice.
	m_sequence.fetch_add(1, std::memory_order_relaxed);
	std::atomic_thread_fence(std::memory_order_release);
	// Runs upwards, the reverse of Set, since each entry moves one slot down. Erasing 5 from 2, 5,
	// 7 puts 7 in slot 1 and leaves a stale copy in slot 2, beyond the new size.
	for (size_t i = place; i + 1 < size; ++i)
	{
		entries[i].id.store(entries[i + 1].id.load(std::memory_order_relaxed), std::memory_order_relaxed);
		entries[i].ping.store(entries[i + 1].ping.load(std::memory_order_relaxed), std::memory_order_relaxed);
		entries[i].pingVariance.store(entries[i + 1].pingVariance.load(std::memory_order_relaxed),
		                              std::memory_order_relaxed);
	}
	m_size.store(size - 1, std::memory_order_relaxed);
	m_sequence.fetch_add(1, std::memory_order_release);
}

std::optional<PeerViews::RoundTrip> PeerViews::ReadRoundTrip(int32_t id) const
{
	for (unsigned attempt = 0;; ++attempt)
	{
		const uint32_t before = m_sequence.load(std::memory_order_acquire);
		if (before & 1)
		{
			// svNetwork is moving entries, a few microseconds' work; on a
			// busy machine it may have been preempted in the middle.
			if (attempt > 64)
			{
				std::this_thread::yield();
			}
			continue;
		}
		const Entry* entries = m_entries.load(std::memory_order_acquire);
		const size_t size = m_size.load(std::memory_order_acquire);
		const size_t place = LowerBound(entries, size, id);
		std::optional<RoundTrip> found;
		if (place < size && entries[place].id.load(std::memory_order_relaxed) == id)
		{
			found = RoundTrip{entries[place].ping.load(std::memory_order_relaxed),
			                  entries[place].pingVariance.load(std::memory_order_relaxed)};
		}
		// Keeps the entry reads above from drifting past the second look at the sequence number,
		// which would let a torn result pass as consistent.
		std::atomic_thread_fence(std::memory_order_acquire);
		if (m_sequence.load(std::memory_order_relaxed) == before)
		{
			// An empty result is checked like a found one, since a peer can seem absent while
			// entries shift.
			return found;
		}
	}
}

std::optional<int32_t> PeerViews::Ping(int32_t id) const
{
	auto roundTrip = ReadRoundTrip(id);
	return roundTrip ? std::optional<int32_t>(roundTrip->ping) : std::nullopt;
}

std::optional<int32_t> PeerViews::PingVariance(int32_t id) const
{
	auto roundTrip = ReadRoundTrip(id);
	return roundTrip ? std::optional<int32_t>(roundTrip->pingVariance) : std::nullopt;
}

std::optional<net::PeerAddress> PeerViews::Address(int32_t id) const
{
	std::shared_lock lock(m_addressLock);
	auto it = m_addresses.find(id);
	// The address is copied out under the shared lock, so the caller's copy survives a later
	// Erase.
	return it == m_addresses.end() ? std::nullopt : std::optional<net::PeerAddress>(it->second);
}
}
