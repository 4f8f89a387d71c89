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

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
	if (text.size() < prefix.size())
	{
		return false;
	}
	for (size_t i = 0; i < prefix.size(); ++i)
	{
		if (LowerAscii(text[i]) != LowerAscii(prefix[i]))
		{
			return false;
		}
	}
	return true;
}
}

int HttpRouteTable::MatchLength(std::string_view prefix, std::string_view target)
{
	if (prefix == "/")
	{
		return target == "/" ? 1 : -1;
	}
	if (StartsWithIgnoringCase(target, prefix))
	{
		return static_cast<int>(prefix.size());
	}
	if (prefix.ends_with('/') && target == prefix.substr(0, prefix.size() - 1))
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
	return m_routes.emplace(prefix, std::move(shared)).second;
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
	}
}

std::shared_ptr<const HttpHandlerFunction> HttpRouteTable::Find(std::string_view target)
{
	std::shared_lock lock(SlotOfThisThread().lock);
	std::shared_ptr<const HttpHandlerFunction> best;
	int bestLength = -1;
	for (const auto& [prefix, handler] : m_routes)
	{
		int length = MatchLength(prefix, target);
		if (length > bestLength)
		{
			best = handler;
			bestLength = length;
		}
	}
	return best;
}
}
