#include "HttpRouteTable.h"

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
	if (route.prefix.ends_with('/') && target.size() + 1 == route.prefix.size() && route.prefix.starts_with(target))
	{
		return static_cast<int>(target.size());
	}
	return -1;
}

HttpRouteTable::ReaderSlot& HttpRouteTable::SlotOfThisThread()
{
	static std::atomic<size_t> nextSlot{0};
	thread_local size_t slot = nextSlot.fetch_add(1, std::memory_order_relaxed) % kReaderSlots;
	return m_slots[slot];
}

// Takes every reader's slot, in order, for as long as it lives.
class HttpRouteTable::ExclusiveLock
{
public:
	explicit ExclusiveLock(std::array<ReaderSlot, kReaderSlots>& slots) : m_slots(slots)
	{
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

bool HttpRouteTable::Add(const std::string& prefix, const HttpHandlerFunction& handler)
{
	auto shared = std::make_shared<const HttpHandlerFunction>(handler);
	ExclusiveLock lock(m_slots);
	if (!m_routes.emplace(prefix, std::move(shared)).second)
	{
		return false;
	}
	Index();
	return true;
}

void HttpRouteTable::Remove(const std::string& prefix)
{
	std::shared_ptr<const HttpHandlerFunction> removed;
	ExclusiveLock lock(m_slots);
	if (auto it = m_routes.find(prefix); it != m_routes.end())
	{
		// Released after the lock: the handler may own what calls back in.
		removed = std::move(it->second);
		m_routes.erase(it);
		Index();
	}
}

void HttpRouteTable::Index()
{
	m_index.clear();
	m_index.reserve(m_routes.size());
	for (const auto& [prefix, handler] : m_routes)
	{
		std::string folded = prefix;
		for (char& c : folded)
		{
			c = LowerAscii(c);
		}
		m_index.push_back(Route{prefix, std::move(folded), handler});
	}
}

std::shared_ptr<const HttpHandlerFunction> HttpRouteTable::Find(std::string_view target)
{
	std::shared_lock lock(SlotOfThisThread().lock);
	const Route* best = nullptr;
	int bestLength = -1;
	for (const Route& route : m_index)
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
