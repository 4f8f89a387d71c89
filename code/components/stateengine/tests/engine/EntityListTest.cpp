// The entity list: each entity held once, a place for each from 0 to the
// size, and each reference at one address until its own entity leaves, as
// a pass's candidates point at them while other entities come and go.

#include "stateengine/src/entities/EntityList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory_resource>
#include <vector>

namespace
{
using ky::EntityList;
using ky::sync::SyncEntityRef;
using ky::sync::SyncEntityState;

std::vector<const SyncEntityState*> Held(const EntityList& list)
{
	std::vector<const SyncEntityState*> held;
	for (size_t place = 0; place < list.size(); ++place)
	{
		held.push_back(list[place].get());
	}
	std::vector<const SyncEntityState*> walked;
	for (const SyncEntityRef& entity : list)
	{
		walked.push_back(entity.get());
	}
	EXPECT_EQ(walked, held) << "the walk and the places agree";
	std::sort(held.begin(), held.end());
	return held;
}

TEST(EntityList, EachEntityIsHeldOnceAndLeavesFromAnyPlace)
{
	std::pmr::unsynchronized_pool_resource nodes;
	EntityList list(&nodes);
	std::vector<SyncEntityRef> entities;
	for (int i = 0; i < 6; ++i)
	{
		entities.push_back(SyncEntityRef::Make());
		EXPECT_TRUE(list.insert(entities.back()));
	}
	EXPECT_FALSE(list.insert(entities[2])) << "an entity in the list already";
	EXPECT_EQ(list.size(), 6u);
	EXPECT_EQ(entities[0].use_count(), 2u) << "one reference of the list's own";

	// The middle, the first and the last place.
	for (size_t leaving : {size_t(2), size_t(0), size_t(5)})
	{
		EXPECT_TRUE(list.erase(entities[leaving]));
		EXPECT_FALSE(list.erase(entities[leaving])) << "gone already";
	}
	std::vector<const SyncEntityState*> expected{entities[1].get(), entities[3].get(), entities[4].get()};
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(Held(list), expected);
	EXPECT_EQ(entities[0].use_count(), 1u) << "the list let go of a leaving entity";

	// One that left may come back, and leave again.
	EXPECT_TRUE(list.insert(entities[0]));
	EXPECT_TRUE(list.erase(entities[0]));
	list.clear();
	EXPECT_TRUE(list.empty());
	EXPECT_EQ(entities[1].use_count(), 1u);
}

TEST(EntityList, AReferenceKeepsItsAddressWhileOthersComeAndGo)
{
	std::pmr::unsynchronized_pool_resource nodes;
	EntityList list(&nodes);
	SyncEntityRef kept = SyncEntityRef::Make();
	std::vector<SyncEntityRef> others;
	for (int i = 0; i < 4; ++i)
	{
		others.push_back(SyncEntityRef::Make());
		list.insert(others.back());
	}
	list.insert(kept);
	const SyncEntityRef* address = &list[list.size() - 1];
	// Enough newcomers to move the list's places to new memory, and the
	// entity before it leaving, which hands the kept one another place.
	for (int i = 0; i < 1000; ++i)
	{
		others.push_back(SyncEntityRef::Make());
		list.insert(others.back());
	}
	list.erase(others[0]);
	list.erase(others[3]);
	EXPECT_EQ(address->get(), kept.get());
	const auto found =
	    std::find_if(list.begin(), list.end(), [&](const SyncEntityRef& entity) { return &entity == address; });
	EXPECT_NE(found, list.end()) << "the walk yields the same reference";
}
}
