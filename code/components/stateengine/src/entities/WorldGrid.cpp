// The world grid: per routing bucket, cells of 150 units that each belong
// to at most one client, the one whose player stands near. A free cell in
// range is taken after 100 ms; a cell out of range is given up at once.
// Clients learn about their own block of 32 cells through msgWorldGrid3.
//
// The cells are written on svSync only (the pass, the drop and the bucket
// change all run there); worldGridsLock guards the map of grids.

#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/arrays/ArrayHandlers.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/geometry/Relevancy.h"
#include "stateengine/src/entities/GridFocus.h"
#include "stateengine/src/passes/ClientLookAhead.h"
#include "stateengine/src/passes/PoolOrInline.h"

#include "clients/ClientRegistry.h"
#include "NameHash.h"
#include "stateengine/src/sync/SyncTreeBase.h"

#include <boost/container/flat_set.hpp>
#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <cstring>

namespace ky
{
namespace
{
constexpr uint32_t kWorldGridMessage = HashName("msgWorldGrid3", NameCase::AsWritten);
static_assert(kWorldGridMessage == 0x852c1561);

constexpr uint16_t kNoOwner = 0xFFFF;
constexpr uint64_t kCleanUpIntervalMs = 10000;
constexpr uint64_t kTakeWaitMs = 100;
// The owned range: 299 units either side of the focus.
constexpr float kRangeLow = 7893.0f;
constexpr float kRangeHigh = 8491.0f;
constexpr int32_t kLastCell = int32_t(WorldGrid::kCells) - 1;
constexpr size_t kClientListRoom = 2049;
// Clients from which their focus reads are spread over the task pool, and
// the share of one task.
constexpr size_t kParallelGridReads = 256;
constexpr size_t kGridReadGrain = 64;
// The given-up cells a quiet client's range is checked against; past them
// its claims simply run.
constexpr size_t kReleasesChecked = 64;

uint64_t NowMs()
{
	return uint64_t(msec().count());
}

uint16_t CellKey(int32_t x, int32_t y)
{
	return uint16_t(x << 8 | y);
}

// The cells a focus owns, clamped at the owner table's far edges.
struct CellRange
{
	int32_t minX;
	int32_t minY;
	int32_t maxX;
	int32_t maxY;

	bool Contains(int32_t x, int32_t y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
	// Past the table's far edge: the claims leave such a focus alone.
	bool OffTable() const { return minX > kLastCell || minY > kLastCell; }
};

CellRange RangeAround(const relevancy::Vec3& at)
{
	return {relevancy::GridCell(at.x, kRangeLow), relevancy::GridCell(at.y, kRangeLow),
	        std::min(relevancy::GridCell(at.x, kRangeHigh), kLastCell),
	        std::min(relevancy::GridCell(at.y, kRangeHigh), kLastCell)};
}

// Whether the claims of the client in the slot, which waits for no cell,
// would change nothing in the grid as it stands.
bool ClaimsChangeNothing(const WorldGrid& grid, uint32_t slot, const CellRange& range)
{
	if (range.OffTable())
	{
		return true;
	}
	for (const WorldGridEntry& entry : grid.entries[slot])
	{
		if (entry.netId != kNoOwner && !range.Contains(entry.sectorX, entry.sectorY))
		{
			return false;
		}
	}
	for (int32_t x = range.minX; x <= range.maxX; ++x)
	{
		for (int32_t y = range.minY; y <= range.maxY; ++y)
		{
			if (grid.owners[x * WorldGrid::kCells + y] == kNoOwner)
			{
				return false;
			}
		}
	}
	return true;
}

// msgWorldGrid3 with the entry, or the client's whole block: only entries
// of the client's own block are ever sent to it.
void SendGridEntries(const WorldGrid& grid, const WorldGridEntry* entry, const ClientRef& client)
{
	if (!client->HasSlotId() || client->GetSlotId() >= WorldGrid::kBlocks)
	{
		return;
	}
	const WorldGridEntry* blockStart = grid.entries[client->GetSlotId()];
	const WorldGridEntry* first = entry ? entry : blockStart;
	const size_t count = entry ? 1 : WorldGrid::kBlockEntries;
	if (first < blockStart || first >= blockStart + WorldGrid::kBlockEntries)
	{
		return;
	}
	net::Buffer message;
	message.Write<uint32_t>(kWorldGridMessage);
	message.Write<uint32_t>(uint32_t((first - blockStart) * sizeof(WorldGridEntry)));
	message.Write<uint32_t>(uint32_t(count * sizeof(WorldGridEntry)));
	message.Write(first, count * sizeof(WorldGridEntry));
	client->SendPacket(1, message, NetPacketType_Reliable);
}
}

WorldGrid::WorldGrid()
{
	for (auto& block : entries)
	{
		std::fill(std::begin(block), std::end(block), WorldGridEntry{});
	}
	std::fill(std::begin(owners), std::end(owners), kNoOwner);
}

void ServerGameState::UpdateWorldGrids(std::span<const ClientRef> clients)
{
	const uint64_t now = NowMs();
	if (now >= m_nextGridCleanup)
	{
		{
			std::shared_lock lock(worldGridsLock);
			for (auto& [bucket, grid] : worldGrids)
			{
				for (uint16_t& owner : grid->owners)
				{
					if (owner != kNoOwner && !m_clients->GetClientByNetId(owner))
					{
						owner = kNoOwner;
					}
				}
			}
		}
		m_nextGridCleanup = now + kCleanUpIntervalMs;
		boost::container::flat_set<int32_t, std::less<>, boost::container::small_vector<int32_t, 128>> buckets;
		for (const ClientRef& client : clients)
		{
			auto data = GetClientData(client);
			std::lock_guard lock(data->dataMutex);
			buckets.insert(data->routingBucket);
		}
		{
			std::unique_lock lock(worldGridsLock);
			std::erase_if(worldGrids, [&](const auto& grid) { return !buckets.contains(grid.first); });
		}
		RemoveArrayHandlerSetsExcept([&](int32_t bucket) { return buckets.contains(bucket); });
	}
	// What each client's claims start from is read on the task pool; the
	// claims themselves go in client order, one client after another, as
	// two clients may reach for the same free cell. Those of a quiet client
	// would find what its read found unless an earlier client gave up a
	// cell in its range: a cell in range is taken only once it is free.
	if (m_gridFocus.capacity() < kClientListRoom)
	{
		m_gridFocus.reserve(kClientListRoom);
		m_gridReleases.reserve(kReleasesChecked + 1);
	}
	m_gridFocus.resize(clients.size());
	auto read = [&](const tbb::blocked_range<size_t>& range) {
		PrefetchFirstClients<GridReadLookAhead>(clients, range.begin(), range.end());
		for (size_t i = range.begin(); i != range.end(); ++i)
		{
			PrefetchClientsAhead<GridReadLookAhead>(clients, i, range.end());
			m_gridFocus[i] = ReadGridFocus(clients[i]);
		}
	};
	{
		// Held for the reads, which look up their grids in the map: the
		// tasks then share no lock's line.
		std::shared_lock gridsLock(worldGridsLock);
		RunOnPoolOrInline(clients.size(), kGridReadGrain, clients.size() >= kParallelGridReads, read);
	}
	m_gridReleases.clear();
	for (size_t i = 0; i < clients.size(); ++i)
	{
		const GridFocus& read = m_gridFocus[i];
		if (!read.quiet || GaveUpInRange(read))
		{
			ClaimGridCells(clients[i], read);
		}
	}
	m_gridFocus.clear();
}

bool ServerGameState::GaveUpInRange(const GridFocus& read) const
{
	if (m_gridReleases.size() > kReleasesChecked)
	{
		return true;
	}
	const CellRange range = RangeAround(read.at);
	return std::any_of(m_gridReleases.begin(), m_gridReleases.end(), [&](const auto& release) {
		const int32_t x = int32_t(release.second / WorldGrid::kCells);
		const int32_t y = int32_t(release.second % WorldGrid::kCells);
		return release.first == read.grid && range.Contains(x, y);
	});
}

ServerGameState::GridFocus ServerGameState::ReadGridFocus(const ClientRef& client)
{
	GridFocus read;
	if (!client->HasSlotId() || client->GetSlotId() >= WorldGrid::kBlocks)
	{
		return read;
	}
	GameStateClientData& data = ClientDataOf(client);
	sync::SyncEntityRef player = data.GetPlayerEntity();
	// The claims start from the player's own position, the first focus.
	if (!player || !player->syncTree)
	{
		return read;
	}
	float position[3] = {};
	player->syncTree->GetPosition(position);
	read.at = {position[0], position[1], position[2]};
	bool waits;
	{
		std::lock_guard lock(data.dataMutex);
		read.bucket = data.routingBucket;
		waits = !data.pendingCells.empty();
	}
	auto found = worldGrids.find(read.bucket);
	read.grid = found != worldGrids.end() ? found->second.get() : nullptr;
	read.quiet = read.grid && !waits && ClaimsChangeNothing(*read.grid, client->GetSlotId(), RangeAround(read.at));
	read.data = &data;
	return read;
}

void ServerGameState::ClaimGridCells(const ClientRef& client, const GridFocus& read)
{
	if (!read.data)
	{
		return;
	}
	GameStateClientData* data = read.data;
	const uint32_t slot = client->GetSlotId();
	const uint16_t netId = uint16_t(client->GetNetId());
	const CellRange range = RangeAround(read.at);

	const int32_t bucket = read.bucket;
	WorldGrid* grid = nullptr;
	{
		std::shared_lock lock(worldGridsLock);
		auto found = worldGrids.find(bucket);
		grid = found != worldGrids.end() ? found->second.get() : nullptr;
	}
	if (!grid)
	{
		auto made = std::make_unique<WorldGrid>();
		std::unique_lock lock(worldGridsLock);
		grid = worldGrids.try_emplace(bucket, std::move(made)).first->second.get();
	}
	if (range.OffTable())
	{
		return;
	}

	std::lock_guard cellsLock(data->dataMutex);
	for (auto cell = data->pendingCells.begin(); cell != data->pendingCells.end();)
	{
		cell = range.Contains(cell->first >> 8, cell->first & 0xFF) ? std::next(cell) : data->pendingCells.erase(cell);
	}

	WorldGridEntry* block = grid->entries[slot];
	for (size_t i = 0; i < WorldGrid::kBlockEntries; ++i)
	{
		WorldGridEntry& entry = block[i];
		if (entry.netId == kNoOwner || range.Contains(entry.sectorX, entry.sectorY))
		{
			continue;
		}
		const uint32_t cell = entry.sectorX * WorldGrid::kCells + entry.sectorY;
		uint16_t& owner = grid->owners[cell];
		if (owner == netId)
		{
			owner = kNoOwner;
			m_gridReleases.emplace_back(grid, cell);
		}
		data->pendingCells.erase(CellKey(entry.sectorX, entry.sectorY));
		entry = WorldGridEntry{};
		SendGridEntries(*grid, &entry, client);
	}

	const uint64_t now = NowMs();
	for (int32_t x = range.minX; x <= range.maxX; ++x)
	{
		for (int32_t y = range.minY; y <= range.maxY; ++y)
		{
			uint16_t& owner = grid->owners[x * WorldGrid::kCells + y];
			if (owner != kNoOwner)
			{
				// Most cells in range are owned already: an empty table
				// is not hashed into.
				if (!data->pendingCells.empty())
				{
					data->pendingCells.erase(CellKey(x, y));
				}
				continue;
			}
			uint64_t from = data->pendingCells.try_emplace(CellKey(x, y), now + kTakeWaitMs).first->second;
			if (now < from)
			{
				continue;
			}
			auto free = std::find_if(block, block + WorldGrid::kBlockEntries,
			                         [](const WorldGridEntry& entry) { return entry.netId == kNoOwner; });
			if (free == block + WorldGrid::kBlockEntries)
			{
				continue;
			}
			*free = WorldGridEntry{uint8_t(x), uint8_t(y), netId};
			owner = netId;
			SendGridEntries(*grid, free, client);
		}
	}
}

void ServerGameState::SendWorldGrid(const WorldGridEntry* entry, const ClientRef& client)
{
	auto data = GetClientData(client);
	int32_t bucket;
	{
		std::lock_guard lock(data->dataMutex);
		bucket = data->routingBucket;
	}
	std::shared_lock lock(worldGridsLock);
	auto found = worldGrids.find(bucket);
	if (found != worldGrids.end())
	{
		SendGridEntries(*found->second, entry, client);
	}
}

void ServerGameState::RemoveClientFromWorld(const ClientRef& client)
{
	RemoveClientFromArrays(client);
	auto data = GetClientData(client);
	int32_t bucket;
	{
		std::lock_guard lock(data->dataMutex);
		bucket = data->routingBucket;
		data->pendingCells.clear();
	}
	{
		std::shared_lock lock(worldGridsLock);
		auto found = worldGrids.find(bucket);
		if (found == worldGrids.end())
		{
			return;
		}
		WorldGrid& grid = *found->second;
		if (client->HasSlotId() && client->GetSlotId() < WorldGrid::kBlocks)
		{
			std::fill(std::begin(grid.entries[client->GetSlotId()]), std::end(grid.entries[client->GetSlotId()]),
			          WorldGridEntry{});
		}
		// A connecting client's temporary id is no owner's: cut to 16 bits it
		// could name a player's cells.
		if (client->HasConnected())
		{
			const uint16_t netId = uint16_t(client->GetNetId());
			std::replace(std::begin(grid.owners), std::end(grid.owners), netId, kNoOwner);
		}
	}
	SendWorldGrid(nullptr, client);
}
}
