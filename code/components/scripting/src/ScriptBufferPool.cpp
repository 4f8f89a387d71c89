#include "ScriptBufferPool.h"

namespace ky
{
ScriptBufferPool::ScriptBufferPool(size_t capacity) : m_block(new char[capacity]), m_capacity(capacity)
{
	m_freeList.emplace_back(m_block.get(), capacity);
}

char* ScriptBufferPool::Allocate(size_t size)
{
	if (size == 0)
	{
		return nullptr;
	}
	std::lock_guard lock(m_mutex);
	for (auto it = m_freeList.begin(); it != m_freeList.end(); ++it)
	{
		if (it->second < size)
		{
			continue;
		}
		auto [start, free] = *it;
		m_freeList.erase(it);
		if (free > size)
		{
			m_freeList.emplace_back(start + size, free - size);
		}
		return start;
	}
	return nullptr;
}

void ScriptBufferPool::Free(char* start, size_t size)
{
	std::lock_guard lock(m_mutex);
	auto predecessor = m_freeList.end();
	auto successor = m_freeList.end();
	for (auto it = m_freeList.begin(); it != m_freeList.end(); ++it)
	{
		if (it->first + it->second == start)
		{
			predecessor = it;
		}
		else if (it->first == start + size)
		{
			successor = it;
		}
	}

	if (predecessor != m_freeList.end() && successor != m_freeList.end())
	{
		predecessor->second += size + successor->second;
		m_freeList.erase(successor);
	}
	else if (predecessor != m_freeList.end())
	{
		predecessor->second += size;
	}
	else if (successor != m_freeList.end())
	{
		successor->first = start;
		successor->second += size;
	}
	else
	{
		m_freeList.emplace_back(start, size);
	}
}

bool ScriptBufferPool::Owns(const char* pointer) const
{
	return pointer >= m_block.get() && pointer < m_block.get() + m_capacity;
}

std::vector<std::pair<char*, size_t>> ScriptBufferPool::GetFreeList()
{
	std::lock_guard lock(m_mutex);
	return m_freeList;
}
}
