// Pooled records, references and script handles.

#include "StateTestSupport.h"

#include "stateengine/src/records/ScriptHandlePool.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <mutex>

namespace
{
using ky::HandleEntry;
using ky::HandleKind;
using ky::ScriptHandlePool;

// Block sizes double from 2 MiB and stop at 64 MiB from block 5 on. Entries are counted by whole
// division, so the bytes at a block's end too few for one more entry stay unused.
TEST(SyncEntityPool, BlocksGrowFromTwoToSixtyFourMebibytes)
{
	using Pool = ky::sync::sync_entity_pool;
	// An entry holds the record, its block pointer and its free-list link.
	const size_t entry = sizeof(ky::sync::SyncEntityState) + 2 * sizeof(void*);
	const size_t mebibytes[] = {2, 4, 8, 16, 32, 64, 64, 64};
	for (size_t k = 0; k < std::size(mebibytes); ++k)
	{
		EXPECT_EQ(Pool::EntriesInBlock(k), (mebibytes[k] << 20) / entry) << "block " << k;
	}
	// A growth shift of 2 quadruples each block: 4, 16, 64, 256, then 1024 MiB.
	using Commands = ky::object_pool<std::array<char, 48>, 4194304, 4, 2>;
	// Four growth steps of two bits each give 4^4 = 256 times the entries of the first block;
	// block 7 must equal block 4, since growth ends there.
	EXPECT_EQ(Commands::EntriesInBlock(4) / Commands::EntriesInBlock(0), 256u);
	EXPECT_EQ(Commands::EntriesInBlock(7), Commands::EntriesInBlock(4));
}

// The second lock() after a failed one checks that the failed attempt left no count behind through
// which a later one could bring the record back.
TEST(SyncEntityPool, AWeakReferenceOfAGoneRecordNeverRevives)
{
	auto entity = ky::sync::SyncEntityRef::Make();
	ky::sync::SyncEntityWeakRef weak(entity);
	EXPECT_TRUE(weak.lock());
	entity.reset();
	EXPECT_FALSE(weak.lock());
	EXPECT_TRUE(weak.expired());
	EXPECT_FALSE(weak.lock());
}

// Each test gets a pool of its own, empty at first, so slot numbers and generations can be written
// out exactly, unlike with the shared pool that the engine's handles come from.
class HandlePool : public ::testing::Test
{
protected:
	HandleEntry* Take()
	{
		HandleEntry* entry = pool.Allocate();
		EXPECT_NE(entry, nullptr);
		return entry;
	}

	ScriptHandlePool pool;
};

// Slots go out in order, 0 to 1499. The next request finds none free, so the pool adds half its
// count, 1500 + 750 = 2250, and hands out slot 1500.
TEST_F(HandlePool, AFullPoolGrowsByHalfAndTakesTheFirstNewSlot)
{
	ASSERT_TRUE(pool.Grow(1500));
	for (int i = 0; i < 1500; ++i)
	{
		ASSERT_EQ(pool.IndexOf(Take()), i);
	}
	HandleEntry* next = Take();
	EXPECT_EQ(pool.SlotCount(), 2250);
	EXPECT_EQ(pool.IndexOf(next), 1500);
	EXPECT_TRUE(pool.Grow(10)) << "not above the count: nothing to do";
	EXPECT_EQ(pool.SlotCount(), 2250);
}

// Half of 0 or of 1 rounds down to nothing, so growth must add at least one slot or a small pool
// could never serve a request.
TEST_F(HandlePool, AnEmptyPoolGrowsToOneSlot)
{
	EXPECT_EQ(pool.IndexOf(Take()), 0);
	EXPECT_EQ(pool.SlotCount(), 1);
	EXPECT_EQ(pool.IndexOf(Take()), 1);
	EXPECT_EQ(pool.SlotCount(), 2);
	EXPECT_EQ(pool.IndexOf(nullptr), -1);
	// An entry outside the pool's own slots has no index, just as null has none.
	HandleEntry stray;
	EXPECT_EQ(pool.IndexOf(&stray), -1);
	EXPECT_EQ(pool.GetEntry(2), nullptr);
	EXPECT_EQ(pool.GetEntry(-1), nullptr);
}

// Slots 0 to 2 are taken, then 0 is freed. The next request goes back to 0, and the one after
// passes the held 1 and 2 to reach 3. The generation moves when a slot is taken, not when it is
// freed.
TEST_F(HandlePool, AFreedSlotBelowTheHintIsTakenNextAndItsGenerationMovesOn)
{
	ASSERT_TRUE(pool.Grow(8));
	HandleEntry* first = Take();
	Take();
	Take();
	EXPECT_EQ(pool.Generation(0), 1);
	pool.Free(first);
	EXPECT_TRUE(pool.IsFree(0));
	EXPECT_EQ(pool.Generation(0), 1) << "freeing keeps the generation";
	EXPECT_EQ(pool.IndexOf(Take()), 0);
	EXPECT_EQ(pool.Generation(0), 2);
	EXPECT_EQ(pool.IndexOf(Take()), 3);
}

// With a single slot, freed after each use, all 128 requests land on slot 0. Use 127 gives
// generation 127 and use 128 gives 0, which makes the handle the lowest there is, 0x20000.
TEST_F(HandlePool, GenerationOneHundredTwentySevenWrapsToZero)
{
	ASSERT_TRUE(pool.Grow(1));
	HandleEntry* entry = nullptr;
	for (int use = 1; use <= 128; ++use)
	{
		entry = Take();
		ASSERT_EQ(pool.Generation(0), use % 128);
		pool.Free(entry);
	}
	EXPECT_EQ(pool.Generation(0), 0);
	EXPECT_EQ(pool.HandleOf(0), 0x20000);
}

class EngineHandles : public state_test::EngineCase
{
protected:
	// The engine's table gets just a weak reference, so the caller must keep the returned one:
	// dropping it ends the record.
	ky::sync::SyncEntityRef Register(uint16_t objectId)
	{
		auto entity = ky::sync::SyncEntityRef::Make();
		entity->objectId = objectId;
		std::unique_lock lock(engine->entitiesByIdLock);
		engine->entitiesById[objectId] = ky::sync::SyncEntityWeakRef(entity);
		return entity;
	}
};

// A handle is 0x20000 plus the slot shifted left by 8 plus the generation: slot 3 in generation 2
// gives 0x20302. The slot is worked out from the handle, as the shared pool need not start at slot
// 0.
TEST_F(EngineHandles, AHandleNamesItsEntityAndRepeatsForIt)
{
	auto entity = Register(40);
	int32_t handle = engine->MakeScriptHandle(entity);
	EXPECT_GE(handle, 0x20000);
	EXPECT_EQ(engine->MakeScriptHandle(entity), handle);
	EXPECT_EQ(engine->GetEntityByHandle(handle), entity);
	ky::ScriptHandlePool& pool = ky::GetScriptHandlePool();
	std::shared_lock lock(pool.lock);
	int32_t slot = (handle - 0x20000) >> 8;
	EXPECT_EQ(handle, 0x20000 + (slot << 8 | pool.Generation(slot)));
}

TEST_F(EngineHandles, HandlesThatNameNoEntityResolveToNothing)
{
	auto entity = Register(41);
	int32_t handle = engine->MakeScriptHandle(entity);
	ky::ScriptHandlePool& pool = ky::GetScriptHandlePool();
	int32_t requested;
	int32_t freed;
	{
		std::unique_lock lock(pool.lock);
		// Both entries made here carry id 41, which is registered, so a lookup that skipped the
		// kind or the free check would find a real entity and fail the test.
		HandleEntry* creation = pool.Allocate();
		*creation = HandleEntry{HandleKind::RequestedCreation, 41, nullptr};
		requested = pool.HandleOf(pool.IndexOf(creation));
		HandleEntry* spare = pool.Allocate();
		*spare = HandleEntry{HandleKind::Entity, 41, nullptr};
		// The handle is read before the slot is freed. Freeing keeps the generation, so only the
		// slot's being free can turn this handle away.
		freed = pool.HandleOf(pool.IndexOf(spare));
		pool.Free(spare);
	}
	struct Case
	{
		const char* what;
		int32_t handle;
	};
	// The slot beyond the pool is the first index past its end, and flipping the lowest bit keeps
	// the slot but changes the generation.
	const Case cases[] = {
		{"below the handle range", 0x1FFFF},
		{"negative", -5},
		{"a slot beyond the pool", 0x20000 + (pool.SlotCount() << 8)},
		{"another generation", handle ^ 1},
		{"a free slot", freed},
		{"a requested creation", requested},
	};
	for (const Case& c : cases)
	{
		EXPECT_FALSE(engine->GetEntityByHandle(c.handle)) << c.what;
	}
	EXPECT_EQ(engine->GetEntityByHandle(handle), entity);
}

// The successor has the same object id and the same slot, so the generation alone tells the old
// handle from the new one. The expected step is masked to 7 bits because 127 is followed by 0.
TEST_F(EngineHandles, ADestroyedRecordsHandleStopsMatchingEvenForItsSuccessor)
{
	auto entity = Register(42);
	int32_t old = engine->MakeScriptHandle(entity);
	entity.reset();
	EXPECT_FALSE(engine->GetEntityByHandle(old));

	auto successor = Register(42);
	int32_t handle = engine->MakeScriptHandle(successor);
	EXPECT_EQ((handle - 0x20000) >> 8, (old - 0x20000) >> 8) << "the freed slot is taken again";
	EXPECT_EQ(handle & 0x7F, ((old & 0x7F) + 1) & 0x7F) << "one generation on";
	EXPECT_FALSE(engine->GetEntityByHandle(old));
	EXPECT_EQ(engine->GetEntityByHandle(handle), successor);
}
}
