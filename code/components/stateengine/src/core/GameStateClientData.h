#pragma once

// ky::GameStateClientData: what the entity-state engine keeps per client.
// The client holds it through a shared_ptr (Client::GetSyncData); the engine
// makes it once per client (ServerGameState::GetClientData).
//
// Locks: dataMutex guards every field but playerEntity, which
// playerEntityLock guards; the engine takes dataMutex through
// ServerGameState::GetClientDataLocked.

#include "BitBuffer.h"
#include "stateengine/src/core/GameTraits.h"
#include "clients/Client.h"
#include "stateengine/src/records/Pool.h"

#include <boost/container/flat_map.hpp>
#include <boost/container/small_vector.hpp>

#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory_resource>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ky
{
class StateBag;
class FrameStateRing;

// The entity key of an entity in a client's maps: objectId << 16 | uniqifier.
constexpr uint32_t EntityKey(uint32_t objectId, uint16_t uniqifier)
{
	return objectId << 16 | uniqifier;
}

// The frames last sent of one entity to one client: sent is the base frame
// of the next sync, preSent what a sync sent before its frame was
// acknowledged.
struct SentFrames
{
	uint64_t sent = 0;
	uint64_t preSent = 0;
};

// A flag that another client's hand-over may raise while this client's
// tick reads and clears it: each access is one atomic step, so the tick,
// which reads it of every entity in scope in every pass, takes no lock for
// it. The entries are copied and moved only while no tick runs (the
// relevancy stage changes the scope), so a copy needs no order.
class RaisedFlag
{
public:
	RaisedFlag() = default;
	// Not explicit: an entry is written with its flags' values.
	RaisedFlag(bool raised) : m_value(raised) {}
	RaisedFlag(const RaisedFlag& other) : m_value(other.Get()) {}
	RaisedFlag& operator=(const RaisedFlag& other)
	{
		Set(other.Get());
		return *this;
	}

	bool Get() const { return m_value.load(std::memory_order_acquire); }
	void Set(bool value) { m_value.store(value, std::memory_order_release); }
	// The value before.
	bool Exchange(bool value) { return m_value.exchange(value, std::memory_order_acq_rel); }

private:
	std::atomic<bool> m_value{false};
};

struct EntitySyncEntry
{
	uint64_t nextSync = 0;
	uint64_t syncDelay = 0;
	sync::SyncEntityRef entity;
	RaisedFlag isNew;
	// Written by this client's own calls alone: its tick, and its
	// acknowledgements and clone intake on svSync, which never run at once.
	bool hasCreated = false;
	bool pendingCreate = false;
	// The relevancy round that last kept the entry; the entries a round
	// does not keep leave the client's scope.
	uint64_t keptInRound = 0;
	// Of the entity the entry names. They live only while the entity is in
	// the client's scope: an entity that enters it is created anew, from
	// frame 0. No lock: only the client's own calls use them (its tick, and
	// its acknowledgements on svSync, which never run at once), while
	// another client's hand-over may raise isNew.
	SentFrames sentFrames;
};

struct PendingRemoval
{
	// The first flag marks an entity that left the client's scope.
	uint8_t flags[2] = {0, 0};
	sync::SyncEntityRef entity;
};

class GameStateClientData
{
public:
	static constexpr size_t kAckBufferBytes = 16384;

	// Made and destroyed by the tick, which defines the frame state ring.
	GameStateClientData();
	~GameStateClientData();

	std::mutex dataMutex;
	BitBuffer ackBuffer;
	std::unordered_set<uint32_t> objectIds;

	std::shared_mutex playerEntityLock;
	sync::SyncEntityWeakRef playerEntity;
	// The player entity, if the client has one, read under its lock.
	sync::SyncEntityRef GetPlayerEntity()
	{
		std::shared_lock lock(playerEntityLock);
		return playerEntity.lock();
	}

	float viewMatrix[16] = {};
	// The ownership pass and list place of the player entity that wrote
	// viewMatrix: of two player entities of one client, the later in the
	// entity list writes last, whichever thread gets there first.
	uint64_t viewMatrixMark = 0;
	ClientWeakRef client;
	// In key order, in one block: every pass walks it whole for the client
	// and looks up each relevancy candidate in it.
	boost::container::flat_map<uint32_t, EntitySyncEntry> entitiesToSync;
	std::unordered_map<uint32_t, PendingRemoval> pendingRemovals;
	int32_t routingBucket = 0;
	float cullingRadius = 0.0f;
	std::shared_ptr<StateBag> playerBag;
	std::unordered_map<uint32_t, uint64_t> pendingCreates;
	uint32_t cloneTimestamp = 0;
	uint64_t ackFrameIndex = 0;

	// The room the frame states' vectors take, from the heap in chunks that
	// double. Without acknowledgements a client holds a frame state per
	// pass, up to tandem_frameHistoryBytes of them. Not locked of its
	// own: its users are the client's tick and the acknowledgement handlers
	// on svSync, which never run at once, and the data's destruction.
	std::pmr::unsynchronized_pool_resource frameStatePool{
	    std::pmr::pool_options{.max_blocks_per_chunk = 0, .largest_required_pool_block = 65536}};
private:
	// Declared after the pool it takes its room from, so it goes first.
	std::unique_ptr<FrameStateRing> m_frameStates;

public:
	FrameStateRing& frameStates;
	// The oldest world frame frameStates may still hold; 0 before the first.
	uint64_t firstSavedFrame = 0;
	// Big mode: the slot this client uses for each other player in scope.
	std::unordered_map<int32_t, int32_t> playersToSlots;
	game::PlayerSlots playerSlotsUsed;
	// World grid cells (x << 8 | y) in range, with the time from which the
	// client may take each; a range holds a few dozen cells, in place.
	boost::container::flat_map<uint16_t, uint64_t, std::less<>,
	                           boost::container::small_vector<std::pair<uint16_t, uint64_t>, 32>>
	    pendingCells;

	// Asks for the lines of what every world tick pass reads and writes of
	// the data (its locks, scope, removals, bucket and frame states), for a
	// walk of many clients that comes to this one soon. Both are inlined
	// early, or their calls are taken for ones without effect.
	[[gnu::always_inline]] void PrefetchPassFields() const
	{
		__builtin_prefetch(&dataMutex, 1);
		__builtin_prefetch(&playerEntityLock, 1);
		__builtin_prefetch(&entitiesToSync);
		__builtin_prefetch(&pendingRemovals);
		__builtin_prefetch(&routingBucket);
		__builtin_prefetch(&frameStates, 1);
		__builtin_prefetch(&firstSavedFrame, 1);
		__builtin_prefetch(&pendingCells);
	}
	// The lines a read of the player entity takes.
	[[gnu::always_inline]] void PrefetchPlayerEntity() const
	{
		__builtin_prefetch(&playerEntityLock, 1);
		__builtin_prefetch(&playerEntity);
	}
};

// Client data with its dataMutex held; the lock goes with the result.
struct LockedClientData
{
	std::shared_ptr<GameStateClientData> data;
	std::unique_lock<std::mutex> lock;

	GameStateClientData* operator->() const { return data.get(); }
};
}
