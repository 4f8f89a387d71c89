/*
 * Keeps routes sorted by exact prefix and picks the longest one covering a request target. Add and
 * Remove edit the vector while holding every reader slot; Find scans it under the calling thread's
 * slot alone, so lookups on different slots do not contend. Find returns a shared handler, which
 * the caller runs after the lock is gone.
 */
#include "HttpRouteTable.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace ky
{
namespace
{
char LowerAscii(char c)
{
	return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}

int HttpRouteTable::MatchLength(const Route& route, std::string_view target)
{
	// "/" alone covers only the root.
	if (route.prefix == "/")
	{
		return target == "/" ? 1 : -1;
	}
	// An empty prefix passes this test for every target with length 0, so it serves as the
	// fallback that any longer match beats.
	const std::string& folded = route.folded;
	if (target.size() >= folded.size())
	{
		size_t i = 0;
		while (i < folded.size() && folded[i] == LowerAscii(target[i]))
		{
			++i;
		}
		if (i == folded.size())
		{
			return static_cast<int>(folded.size());
		}
	}
	// Prefix "/files/" covers target "/files" here with length 6; a registered "/files" also
	// scores 6 and, sorting first, wins the tie.
	if (route.prefix.ends_with('/') && target.size() + 1 == route.prefix.size() && route.prefix.starts_with(target))
	{
		return static_cast<int>(target.size());
	}
	return -1;
}

HttpRouteTable::ReaderSlot& HttpRouteTable::SlotOfThisThread()
{
	static std::atomic<size_t> nextSlot{0};
	// The index is fixed at a thread's first lookup and is the same in every table. The
	// seventeenth thread wraps round to slot 0 and shares it, which is still correct, only slower.
	thread_local size_t slot = nextSlot.fetch_add(1, std::memory_order_relaxed) % kReaderSlots;
	return m_slots[slot];
}

// Takes every reader's slot, in order, for as long as it lives.
class HttpRouteTable::ExclusiveLock
{
public:
	explicit ExclusiveLock(std::array<ReaderSlot, kReaderSlots>& slots) : m_slots(slots)
	{
		// One fixed order keeps two concurrent changes from each holding a slot the other waits
		// for.
		for (auto& slot : m_slots)
		{
			slot.lock.lock();
		}
	}

	~ExclusiveLock()
	{
		for (auto slot = m_slots.rbegin(); slot != m_slots.rend(); ++slot)
		{
			slot->lock.unlock();
		}
	}

	ExclusiveLock(const ExclusiveLock&) = delete;
	ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
	std::array<ReaderSlot, kReaderSlots>& m_slots;
};

std::vector<HttpRouteTable::Route>::iterator HttpRouteTable::LowerBound(const std::string& prefix)
{
	return std::lower_bound(m_routes.begin(), m_routes.end(), prefix,
	                        [](const Route& route, const std::string& key) { return route.prefix < key; });
}

bool HttpRouteTable::Add(const std::string& prefix, const HttpHandlerFunction& handler)
{
	// The handler copy and the folded prefix are made before locking, so lookups wait only for the
	// insertion.
	auto shared = std::make_shared<const HttpHandlerFunction>(handler);
	std::string folded = prefix;
	for (char& c : folded)
	{
		c = LowerAscii(c);
	}
	ExclusiveLock lock(m_slots);
	auto at = LowerBound(prefix);
	if (at != m_routes.end() && at->prefix == prefix)
	{
		return false;
	}
	m_routes.insert(at, Route{prefix, std::move(folded), std::move(shared)});
	return true;
}

void HttpRouteTable::Remove(const std::string& prefix)
{
	// Declared before the lock, so it is destroyed after it.
	std::shared_ptr<const HttpHandlerFunction> removed;
	ExclusiveLock lock(m_slots);
	if (auto at = LowerBound(prefix); at != m_routes.end() && at->prefix == prefix)
	{
		// Released after the lock: the handler may own what calls back in.
		removed = std::move(at->handler);
		m_routes.erase(at);
	}
}

std::shared_ptr<const HttpHandlerFunction> HttpRouteTable::Find(std::string_view target)
{
	std::shared_lock lock(SlotOfThisThread().lock);
	const Route* best = nullptr;
	int bestLength = -1;
	for (const Route& route : m_routes)
	{
		// A route covers at most its prefix's length of the target: one that
		// cannot beat the best so far (a tie keeps the first) is not looked at.
		if (static_cast<int>(route.prefix.size()) <= bestLength)
		{
			continue;
		}
		int length = MatchLength(route, target);
		if (length > bestLength)
		{
			best = &route;
			bestLength = length;
		}
	}
	return best ? best->handler : nullptr;
}
}
