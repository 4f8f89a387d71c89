// Object ids: the grants, their runs on the wire, a full id space, and the
// ids' return.

#include "StateTestSupport.h"

#include "core/GameModeFlags.h"
#include "Hashing.h"
#include "stateengine/src/sync/SyncTreeBase.h"
#include "stateengine/src/core/GameStateClientData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr uint32_t kObjectIds = 0x48e39581;

// One run of consecutive ids. Its first id is a cursor, 0 at the start, plus skip plus 1; extra
// more ids follow, and the cursor then moves to one past the last. After 1 to 3 the cursor is 4,
// so a skip of 2 means 7.
struct IdRun
{
	uint16_t skip;
	uint16_t extra;
	bool operator==(const IdRun&) const = default;
};

std::vector<IdRun> RunsOf(const std::vector<uint8_t>& packet)
{
	std::vector<IdRun> runs;
	EXPECT_GE(packet.size(), 6u);
	uint16_t count = 0;
	std::memcpy(&count, packet.data() + 4, 2);
	EXPECT_EQ(packet.size(), 6u + 4u * count);
	// The size expectations do not stop the function, so the loop also checks that each 4-byte run
	// lies within the packet.
	for (uint16_t i = 0; i < count && 6 + 4 * i + 4 <= packet.size(); ++i)
	{
		IdRun run{};
		std::memcpy(&run.skip, packet.data() + 6 + 4 * i, 2);
		std::memcpy(&run.extra, packet.data() + 8 + 4 * i, 2);
		runs.push_back(run);
	}
	return runs;
}

class ObjectIds : public state_test::EngineCase
{
protected:
	std::vector<IdRun> Grant(const ky::ClientRef& client, int count)
	{
		state_test::ForgetSent(client);
		engine->SendObjectIds(client, count);
		auto sent = state_test::SentTo(client, kObjectIds);
		// Tells a packet without runs from no packet at all, as both come back as an empty list.
		EXPECT_EQ(sent.size(), 1u);
		return sent.empty() ? std::vector<IdRun>() : RunsOf(sent[0]);
	}
};

TEST_F(ObjectIds, TheFirstTwoClientsGetOneRunOfSixtyFourEach)
{
	EXPECT_EQ(Grant(a, 64), (std::vector<IdRun>{{0, 63}}));
	EXPECT_EQ(Grant(b, 64), (std::vector<IdRun>{{64, 63}}));
	auto data = engine->GetClientDataLocked(b);
	EXPECT_EQ(data->objectIds.count(65), 1u);
	EXPECT_EQ(data->objectIds.count(128), 1u);
	EXPECT_EQ(data->objectIds.count(64), 0u);
}

TEST_F(ObjectIds, GapsInTheFreeIdsMakeSeparateRuns)
{
	{
		std::unique_lock lock(engine->objectIdsLock);
		for (uint32_t id = 4; id <= 6; ++id)
		{
			// An id is passed over if it is marked used or marked sent; the test blocks 4 to 6 one
			// way and 8 and 9 the other.
			engine->objectIdsUsed.set(id);
		}
		engine->objectIdsSent.set(8);
		engine->objectIdsSent.set(9);
	}
	EXPECT_EQ(Grant(a, 5), (std::vector<IdRun>{{0, 2}, {2, 0}, {1, 0}})) << "1 to 3, 7, 10";
	EXPECT_EQ(ky::MakeObjectIdRuns({1, 2, 3, 7}), (std::vector<ky::ObjectIdRun>{{0, 2}, {2, 0}}));
}

TEST_F(ObjectIds, AFullSpaceSendsNoRunsAndSaysSoOnce)
{
	{
		std::unique_lock lock(engine->objectIdsLock);
		// Marks every id as sent. The grant still answers with a packet, and 32 ids that cannot be
		// given print one message, not 32.
		engine->objectIdsSent.set();
	}
	state_test::ClearPrinted();
	EXPECT_TRUE(Grant(a, 32).empty());
	std::string traced = state_test::PrintedOn("stategta5_engine_tests");
	size_t first = traced.find("couldn't assign an object id for player!");
	EXPECT_NE(first, std::string::npos) << traced;
	EXPECT_EQ(traced.find("couldn't assign", first + 1), std::string::npos);
	EXPECT_TRUE(Grant(a, 0).empty()) << "a count of 0 still answers";
}

TEST_F(ObjectIds, GrantsStopWhereTheWireEnds)
{
	{
		std::unique_lock lock(engine->objectIdsLock);
		// Leaves 8190 as the lowest free id. Ten ids would run to 8199, so without the length hack
		// only 8190 and 8191 are granted.
		for (uint32_t id = 1; id <= 8189; ++id)
		{
			engine->objectIdsSent.set(id);
		}
	}
	std::vector<IdRun> runs = Grant(a, 10);
	if (ky::IsLengthHack())
	{
		EXPECT_EQ(runs, (std::vector<IdRun>{{8189, 9}}));
	}
	else
	{
		// 13 bits carry 8191 at most.
		EXPECT_EQ(runs, (std::vector<IdRun>{{8189, 1}}));
	}
}

TEST_F(ObjectIds, ADroppedClientsIdsReturnExceptThoseOfLiveEntities)
{
	Grant(a, 4);
	{
		std::unique_lock lock(engine->objectIdsLock);
		// Stands for a live entity with id 2. The drop gives back 1, 3 and 4 of a's four ids, and
		// b's grant has to step over 2.
		engine->objectIdsUsed.set(2);
	}
	engine->HandleClientDrop(a, a->GetNetId(), a->GetSlotId());
	EXPECT_EQ(Grant(b, 3), (std::vector<IdRun>{{0, 0}, {0, 1}})) << "1, then 3 and 4; 2 is still in use";
}

TEST_F(ObjectIds, ServerCreationsTakeIdsFromTheTop)
{
	uint32_t top = ky::IsLengthHack() ? 65534 : 8191;
	auto first = engine->CreateEntityFromTree(5, ky::sync::MakeSyncTree(5));
	auto second = engine->CreateEntityFromTree(5, ky::sync::MakeSyncTree(5));
	ASSERT_TRUE(first && second);
	EXPECT_EQ(first->objectId, top);
	EXPECT_EQ(second->objectId, top - 1);
	EXPECT_TRUE(first->passedFilter);
	EXPECT_FALSE(first->GetOwner());
	std::unique_lock lock(engine->objectIdsLock);
	// All three marks are set, so a later client grant cannot hand out the same id.
	EXPECT_TRUE(engine->objectIdsSent.test(top) && engine->objectIdsUsed.test(top) && engine->objectIdsStolen.test(top));
}
}
