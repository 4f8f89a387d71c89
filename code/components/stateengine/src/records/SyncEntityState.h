#pragma once

// ky::sync::SyncEntityState: the server's record of one networked entity.
// The engine makes records in ky::sync::syncEntityPool and holds them through
// SyncEntityRef (strong) and SyncEntityWeakRef; the sync trees reach a record
// through a plain pointer while the engine keeps it alive for the message.
//
// Locks (each guards only the fields named beside it): ownerLock the three
// client references, clientSetsLock the three client sets and the handle
// binding (with the values recorded for getters), stateBagLock the state bag. The owner reference, wantsReassign
// and the client sets change only on svSync and in the stages of a world
// tick pass: the pass's stages read what no stage of theirs writes without
// these locks (ServerGameState::CollectEntity, UpdateRelevancyFor).
//
// The fields every world tick pass reads of every entity come first, so
// that a pass touches three cache lines of a record. The frames last
// sent of the entity to each client are not here but in that client's entry
// for the entity (EntitySyncEntry::sentFrames): a record with a pair of frames
// for every slot id would be 32 KiB in big mode, mostly for clients that
// never have the entity in scope.

#include "clients/Client.h"
#include "stateengine/src/records/RecordedValues.h"

#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace ky
{
class StateBag;
struct HandleEntry;
}

namespace ky::sync
{
class SyncTreeBase;

// Client sets are indexed by slot id; slot ids of 2056 or more are never set.
constexpr size_t kClientSetBits = 2056;
// Slot ids a client can hold: 0 to 128, or 0 to 2048 in big mode.
constexpr size_t kFrameSlots = 2049;

using ClientSet = std::bitset<kClientSetBits>;

// A client set that keeps how many slots it holds: the collection asks of
// every entity in every pass whether any client has it in scope, and a
// look at each word would read all five cache lines of the set.
class CountedClientSet
{
public:
	bool test(size_t slot) const { return m_slots.test(slot); }
	bool none() const { return m_count == 0; }
	size_t count() const { return m_count; }
	operator const ClientSet&() const { return m_slots; }

	void set(size_t slot)
	{
		if (!m_slots.test(slot))
		{
			m_slots.set(slot);
			++m_count;
		}
	}

	void reset(size_t slot)
	{
		if (m_slots.test(slot))
		{
			m_slots.reset(slot);
			--m_count;
		}
	}

private:
	uint32_t m_count = 0;
	ClientSet m_slots;
};

// The tree output one world tick pass made of an entity for a create or
// sync, kept for the other clients of the pass that ask for the same one:
// what a tree writes depends on its nodes and the request alone, never on
// the client, and no parse runs while a pass does. The first client's
// tick to claim it for a pass makes it; the others take it once it is
// ready, or make their own. `data` lies in the maker's per-pass bytes and
// is null when the tree wrote nothing. Stamps are the pass's frame + 1.
struct PassTreeOutput
{
	std::atomic<uint64_t> claimed{0};
	std::atomic<uint64_t> ready{0};
	// Written by the maker before `ready`, read by the others after it.
	uint64_t baseFrame = 0;
	uint32_t syncType = 0;
	bool scriptNodesOnly = false;
	uint32_t bits = 0;
	const uint8_t* data = nullptr;
};

struct SyncEntityState
{
	SyncEntityState() = default;
	SyncEntityState(const SyncEntityState&) = delete;
	SyncEntityState& operator=(const SyncEntityState&) = delete;
	// Frees the record's script handle slot, if it has one.
	virtual ~SyncEntityState();

	// What every pass reads of every entity: the collection, the ticks of
	// the clients in scope and the ownership pass. With the owner reference
	// and the count of relevantTo after them, they fill the record's first
	// three cache lines; the locks and the rest of the client sets follow.
	int32_t type = 0;
	uint32_t timestamp = 0;
	uint32_t ownershipTimestamp = 0;
	uint16_t uniqifier = 0;
	uint64_t frameIndex = 0;
	uint64_t lastFrameUpdate = 0;
	uint32_t creationToken = 0;
	int32_t routingBucket = 0;
	float distanceCullingRadius = 0.0f;
	uint32_t objectId = 0;

	// The owner as each pass's collection read it, for that pass's
	// per-client ticks, which every client runs for every entity in its scope
	// and so read it without ownerLock: passFrame names the pass (worldFrame),
	// passOwnerNetId the owner (-1 for none), passHandOverOpen whether a
	// client may take the entity over (no owner, or the owner gave it up).
	// While the ticks run only a hand-over changes the owner, and a tick that
	// finds the hand-over open asks again under the lock. passHasStateBag
	// says whether the entity had a state bag then: only then do the ticks
	// take stateBagLock to reach it.
	uint64_t passFrame = ~uint64_t(0);
	int64_t passOwnerNetId = -1;
	bool passHandOverOpen = false;
	bool passHasStateBag = false;
	// Whether stateBag is set, stored with it under stateBagLock: the
	// collection reads it of every entity in every pass without the lock.
	std::atomic<bool> hasStateBag{false};
	// No node of the tree holds an acknowledgement bit. A client's create
	// clears them all and nothing sets one again, so a drop, which clears
	// its slot's bit in every tree, need not walk this one's nodes; a tree
	// the server made keeps its bits until then. Set by the create intake.
	std::atomic<bool> nodeAcksClear{false};
	// Whether ownerCallbacks holds any, stored with it under clientSetsLock.
	// The ticks of every owner ask it of each of their entities in every
	// pass, and almost none have a callback waiting.
	std::atomic<bool> hasOwnerCallbacks{false};

	bool deleting = false;
	bool finalizing = false;
	bool hasSynced = false;
	bool passedFilter = false;
	bool wantsReassign = false;
	bool firstOwnerDropped = false;
	// Set by script: requests for control of this entity pass the
	// request-control filter's mode rules. svMain only (natives and the
	// filter's decisions both run there).
	bool ignoreRequestControlFilter = false;

	std::shared_ptr<SyncTreeBase> syncTree;
	uint64_t lastReceivedAt = 0;

	// Under ownerLock, with firstOwner and lastOwner below.
	ClientWeakRef owner;

	// Under clientSetsLock, with deletedFor and outOfScopeFor below.
	CountedClientSet relevantTo;

	std::shared_mutex ownerLock;
	ClientWeakRef firstOwner;
	ClientWeakRef lastOwner;

	uint64_t createdAt = 0;
	uint64_t lastMigratedAt = 0;

	// The per-client ticks of a pass only (SyncCommands.cpp): away from the
	// lines above, as the first tick to claim it writes it while the others
	// read those.
	PassTreeOutput passOutput;
	// Raised by each node parse, under the tree's own mutex.
	uint64_t maxFrameIndex = 0;
	HandleEntry* handleEntry = nullptr;

	// Under clientSetsLock, with hasOwnerCallbacks.
	std::list<std::function<void(const ClientRef&)>> ownerCallbacks;
	// Under clientSetsLock: what forwarded setters sent for the entity's
	// getters; null until one does.
	std::unique_ptr<RecordedValues> recordedValues;

	std::shared_mutex stateBagLock;
	std::shared_ptr<StateBag> stateBag;

	std::shared_mutex clientSetsLock;
	ClientSet deletedFor;
	ClientSet outOfScopeFor;

	// The owner, or empty for a server-owned entity or one whose owner is gone.
	ClientRef GetOwner()
	{
		std::shared_lock lock(ownerLock);
		return owner.lock();
	}
};
}
