#pragma once

// The pass's walks over its clients (the grid reads, the clients' ticks)
// reach each client's record and sync data, whose lines the pass before
// left in another processor's cache, or in none, some 25 ms ago: asked for
// some clients ahead, their misses overlap with the work of the clients
// before instead of each stalling the walk in turn. A client's data is
// found through its record, so the records are asked for further ahead.
// A walk whose turns are short (the grid reads: most clients have no
// player) looks further ahead, for fewer lines. Every step is inlined
// early: as a call of its own, a function of prefetches alone is taken for
// one without effect and left out.

#include "clients/Client.h"
#include "stateengine/src/core/GameStateClientData.h"

#include <cstddef>
#include <span>

namespace ky
{
// The clients' ticks: a turn takes a microsecond or more.
struct TickLookAhead
{
	static constexpr size_t kRecords = 8;
	static constexpr size_t kData = 3;
	[[gnu::always_inline]] static void Data(const GameStateClientData& data) { data.PrefetchPassFields(); }
};

// The grid reads: a turn of a client without a player is a read of its
// player entity.
struct GridReadLookAhead
{
	static constexpr size_t kRecords = 16;
	static constexpr size_t kData = 8;
	[[gnu::always_inline]] static void Data(const GameStateClientData& data) { data.PrefetchPlayerEntity(); }
};

template<typename Ahead>
[[gnu::always_inline]] inline void PrefetchClientData(const ClientRef& client)
{
	if (const GameStateClientData* data = client->SyncDataPointer())
	{
		Ahead::Data(*data);
	}
}

// Before the walk of [begin, end) reaches its first clients.
template<typename Ahead>
[[gnu::always_inline]] inline void PrefetchFirstClients(std::span<const ClientRef> clients, size_t begin, size_t end)
{
	for (size_t i = begin; i < end && i < begin + Ahead::kRecords; ++i)
	{
		clients[i]->PrefetchPassFields();
	}
	for (size_t i = begin; i < end && i < begin + Ahead::kData; ++i)
	{
		PrefetchClientData<Ahead>(clients[i]);
	}
}

// As the walk of [.., end) comes to the client at `at`.
template<typename Ahead>
[[gnu::always_inline]] inline void PrefetchClientsAhead(std::span<const ClientRef> clients, size_t at, size_t end)
{
	if (at + Ahead::kRecords < end)
	{
		clients[at + Ahead::kRecords]->PrefetchPassFields();
	}
	if (at + Ahead::kData < end)
	{
		PrefetchClientData<Ahead>(clients[at + Ahead::kData]);
	}
}
}
