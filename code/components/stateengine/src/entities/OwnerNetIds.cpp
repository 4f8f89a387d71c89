#include "stateengine/src/entities/OwnerNetIds.h"

#include <algorithm>
#include <bit>

namespace ky
{
void OwnerNetIds::Fill(std::span<const ClientRef> clients)
{
	m_filled.clear();
	for (const ClientRef& client : clients)
	{
		// A net id is given once, on connection: before it the table would
		// keep one the client is about to lose.
		if (client->HasConnected())
		{
			m_filled.push_back({client.control_key(), client->GetNetId()});
		}
	}
	const size_t room = std::bit_ceil(std::max<size_t>(16, m_filled.size() * 2));
	m_shift = 64 - std::countr_zero(room);
	m_slots.assign(room, Slot{});
	for (const Slot& filled : m_filled)
	{
		size_t i = Home(filled.key);
		while (m_slots[i].key && m_slots[i].key != filled.key)
		{
			i = (i + 1) & (room - 1);
		}
		m_slots[i] = filled;
	}
}

int64_t OwnerNetIds::Of(const ClientWeakRef& owner) const
{
	const void* key = owner.control_key();
	if (!key)
	{
		return -1;
	}
	if (!m_slots.empty())
	{
		const size_t mask = m_slots.size() - 1;
		for (size_t i = Home(key); m_slots[i].key; i = (i + 1) & mask)
		{
			if (m_slots[i].key == key)
			{
				// The key is never reused while the owner reference lives, so
				// this is the client the table was filled with, alive or gone.
				return owner.expired() ? -1 : int64_t(m_slots[i].netId);
			}
		}
	}
	ClientRef alive = owner.lock();
	return alive ? int64_t(alive->GetNetId()) : -1;
}

size_t OwnerNetIds::Home(const void* key) const
{
	// Fibonacci hashing: control blocks lie a few bytes apart in their pool.
	return size_t((uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> m_shift);
}
}
