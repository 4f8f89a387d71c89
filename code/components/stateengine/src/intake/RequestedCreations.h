#pragma once

// The creations scripts asked an owning client to make, by creation token:
// the RPC natives add them, the clone intake looks tokens up, and a client's
// creation that carries one takes over the script handle the native gave.
//
// Lock: the map's own reader-writer lock, held only inside its operations.

#include "clients/Client.h"
#include "stateengine/src/records/Pool.h"
#include "stateengine/src/records/RecordedValues.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace ky
{
struct HandleEntry;

struct RequestedCreation
{
	// The client asked to make the entity; none while the request waits on
	// `waitingOn` (an entity nobody owns), whose first owner makes it.
	ClientWeakRef client;
	sync::SyncEntityWeakRef waitingOn;
	// The script's handle entry; set once the creation has been requested.
	std::atomic<HandleEntry*> handle{ nullptr };
	// What setters sent for the getters while the creation is pending; the
	// entity takes it over when it binds the handle.
	std::mutex recordedLock;
	RecordedValues recorded;
};

template<typename Key, typename Value>
class ConcurrentIdMap
{
public:
	void Insert(Key key, Value value)
	{
		std::unique_lock lock(m_lock);
		m_entries[key] = std::move(value);
	}

	// A copy of the entry, or an empty value.
	Value Find(Key key) const
	{
		std::shared_lock lock(m_lock);
		auto it = m_entries.find(key);
		return it == m_entries.end() ? Value{} : it->second;
	}

	Value Take(Key key)
	{
		std::unique_lock lock(m_lock);
		auto it = m_entries.find(key);
		if (it == m_entries.end())
		{
			return Value{};
		}
		Value value = std::move(it->second);
		m_entries.erase(it);
		return value;
	}

	// Removes the entries the predicate picks and hands each to `removed`.
	template<typename Pick, typename Removed>
	void EraseIf(Pick pick, Removed removed)
	{
		std::unique_lock lock(m_lock);
		for (auto it = m_entries.begin(); it != m_entries.end();)
		{
			if (pick(it->second))
			{
				removed(it->second);
				it = m_entries.erase(it);
			}
			else
			{
				++it;
			}
		}
	}

private:
	mutable std::shared_mutex m_lock;
	std::unordered_map<Key, Value> m_entries;
};

using RequestedCreationMap = ConcurrentIdMap<uint32_t, std::shared_ptr<RequestedCreation>>;

// The process's map.
RequestedCreationMap& GetRequestedCreations();

// Whether the token names a creation the server requested.
bool IsRequestedCreation(uint32_t token);
}
