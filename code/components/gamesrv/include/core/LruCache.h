#pragma once

// A bounded map that forgets its least recently used key. Fetching or
// inserting a key makes it the most recent; inserting into a full cache
// first drops the least recent key. Not thread-safe: its owner locks.

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace ky
{
template<typename Key, typename Value>
class LruCache
{
public:
	explicit LruCache(size_t capacity) : m_capacity(capacity) {}

	// The key's value, made by create() when missing.
	template<typename Create>
	Value& Fetch(const Key& key, Create&& create)
	{
		auto it = m_index.find(key);
		if (it != m_index.end())
		{
			m_order.splice(m_order.begin(), m_order, it->second);
			return it->second->second;
		}
		return Insert(key, create());
	}

	Value& Insert(const Key& key, Value value)
	{
		auto it = m_index.find(key);
		if (it != m_index.end())
		{
			it->second->second = std::move(value);
			m_order.splice(m_order.begin(), m_order, it->second);
			return it->second->second;
		}
		if (m_index.size() >= m_capacity)
		{
			m_index.erase(m_order.back().first);
			m_order.pop_back();
		}
		m_order.emplace_front(key, std::move(value));
		m_index.emplace(key, m_order.begin());
		return m_order.front().second;
	}

	// Looks without changing the use order.
	const Value* Peek(const Key& key) const
	{
		auto it = m_index.find(key);
		return it == m_index.end() ? nullptr : &it->second->second;
	}

	void Erase(const Key& key)
	{
		auto it = m_index.find(key);
		if (it != m_index.end())
		{
			m_order.erase(it->second);
			m_index.erase(it);
		}
	}

	template<typename Function>
	void ForEach(Function&& function)
	{
		for (auto& entry : m_order)
		{
			function(entry.second);
		}
	}

	size_t Size() const { return m_index.size(); }

private:
	size_t m_capacity;
	std::list<std::pair<Key, Value>> m_order;
	std::unordered_map<Key, typename std::list<std::pair<Key, Value>>::iterator> m_index;
};
}
