// The frame states a client holds: frames found by number through the
// ring's growth and holes, the order of later frames, an old frame the
// client never acknowledged, which must neither be lost nor make the ring
// grow with every pass, and the bytes the ring may take, past which it
// prunes its oldest frames and keeps what their removals were.

#include "stateengine/src/tick/FrameStateRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory_resource>
#include <vector>

namespace
{
using ky::FrameState;
using ky::FrameStateRing;

// A state whose one entity names the frame, so that a lookup shows whose
// state it found.
FrameState StateOf(uint64_t frame)
{
	FrameState state{FrameState::allocator_type(std::pmr::new_delete_resource())};
	state.entities.push_back(ky::FrameEntity{uint16_t(frame), 0, false, frame, nullptr});
	return state;
}

bool Holds(const FrameStateRing& ring, uint64_t frame)
{
	const FrameState* state = ring.Find(frame);
	return state && state->entities.size() == 1 && state->entities[0].baseFrame == frame;
}

std::vector<uint64_t> FramesAfter(FrameStateRing& ring, uint64_t after)
{
	std::vector<uint64_t> frames;
	ring.ForEachAfter(after, [&frames](uint64_t frame, FrameState&) { frames.push_back(frame); });
	return frames;
}

TEST(FrameStateRing, FramesAreFoundThroughGrowthAndHolesAndOnlyLaterOnesAdd)
{
	FrameStateRing ring(std::pmr::new_delete_resource());
	EXPECT_FALSE(ring.Contains(0));
	for (uint64_t frame = 5; frame < 305; ++frame)
	{
		ASSERT_TRUE(ring.Add(frame, StateOf(frame)));
	}
	for (uint64_t frame = 5; frame < 305; frame += 3)
	{
		ring.Forget(frame);
	}
	EXPECT_FALSE(ring.Add(300, StateOf(1))) << "a frame not later than the newest";
	EXPECT_TRUE(Holds(ring, 300));
	ASSERT_TRUE(ring.Add(400, StateOf(400)));
	for (uint64_t frame = 0; frame < 420; ++frame)
	{
		const bool held = (frame >= 5 && frame < 305 && (frame - 5) % 3 != 0) || frame == 400;
		EXPECT_EQ(Holds(ring, frame), held) << "frame " << frame;
		EXPECT_EQ(ring.Contains(frame), held) << "frame " << frame;
	}
	EXPECT_EQ(ring.size(), 201u);
	EXPECT_EQ(FramesAfter(ring, 299), (std::vector<uint64_t>{300, 301, 303, 304, 400}));
}

TEST(FrameStateRing, ForgettingBothEndsLeavesTheMiddleAndAnEmptyRingTakesAnyFrame)
{
	FrameStateRing ring(std::pmr::new_delete_resource());
	for (uint64_t frame : {10, 11, 12})
	{
		ring.Add(frame, StateOf(frame));
	}
	ring.Forget(10);
	ring.Forget(12);
	ring.Forget(99);
	EXPECT_EQ(FramesAfter(ring, 0), (std::vector<uint64_t>{11}));
	ring.Forget(11);
	EXPECT_EQ(ring.size(), 0u);
	ASSERT_TRUE(ring.Add(7, StateOf(7))) << "an empty ring takes an earlier frame too";
	EXPECT_TRUE(Holds(ring, 7));
}

TEST(FrameStateRing, AnOldFrameLeftUnacknowledgedStaysWithoutTheRingGrowingPastItsBound)
{
	FrameStateRing ring(std::pmr::new_delete_resource());
	ring.Add(100, StateOf(100));
	// The client acknowledges every frame but the first, one pass after
	// its tick.
	for (uint64_t frame = 101; frame < 101 + 3 * FrameStateRing::kRingFrames; ++frame)
	{
		ASSERT_TRUE(ring.Add(frame, StateOf(frame)));
		ring.Forget(frame - 1 == 100 ? 0 : frame - 1);
	}
	const uint64_t newest = 100 + 3 * FrameStateRing::kRingFrames;
	EXPECT_TRUE(Holds(ring, 100));
	EXPECT_TRUE(Holds(ring, newest));
	EXPECT_EQ(ring.size(), 2u);
	EXPECT_LT(ring.MemoryBytes(), 2 * FrameStateRing::kRingFrames * sizeof(FrameState));
	EXPECT_EQ(FramesAfter(ring, 0), (std::vector<uint64_t>{100, newest}));
	EXPECT_FALSE(ring.Add(100, StateOf(100)));
	ring.Forget(100);
	EXPECT_FALSE(ring.Contains(100));
	EXPECT_EQ(ring.size(), 1u);
}

// A scope of `entities`, with `deletions` removals, each naming the frame.
FrameState ScopeOf(uint64_t frame, size_t entities, size_t deletions = 0)
{
	FrameState state{FrameState::allocator_type(std::pmr::new_delete_resource())};
	for (size_t i = 0; i < entities; ++i)
	{
		state.entities.push_back(ky::FrameEntity{uint16_t(i), 0, true, frame, nullptr});
	}
	for (size_t i = 0; i < deletions; ++i)
	{
		state.deletions.push_back(ky::FrameDeletion{1, uint32_t(frame << 16 | i)});
	}
	return state;
}

TEST(FrameStateRing, ASilentClientsFramesStayWithinTheBytesAndTheOldestArePruned)
{
	constexpr size_t kBudget = 1048576;
	FrameStateRing ring(std::pmr::new_delete_resource());
	size_t held = 0;
	for (uint64_t frame = 1; frame <= FrameStateRing::kSilentWindow; ++frame)
	{
		ring.FitWithin(kBudget, frame, 63, 0);
		ASSERT_TRUE(ring.Add(frame, ScopeOf(frame, 63)));
		ASSERT_LE(ring.MemoryBytes(), kBudget) << frame;
		held = std::max(held, ring.size());
	}
	// Room for the heard window of this scope, and no more.
	EXPECT_GE(held, 600u);
	EXPECT_LT(held, 700u);
	const uint64_t newest = FrameStateRing::kSilentWindow;
	const uint64_t oldest = newest - ring.size() + 1;
	EXPECT_EQ(FramesAfter(ring, 0).front(), oldest);
	for (uint64_t frame : {uint64_t(1), oldest - 1})
	{
		EXPECT_TRUE(ring.WasPruned(frame)) << frame;
		EXPECT_TRUE(ring.WasSent(frame)) << frame;
	}
	EXPECT_FALSE(ring.WasPruned(oldest));
	EXPECT_FALSE(ring.WasSent(0));
	EXPECT_FALSE(ring.WasSent(newest + 1));
	EXPECT_FALSE(ring.WasPruned(newest + 1));
}

TEST(FrameStateRing, AFrameLargerThanTheBytesIsKeptAloneAndTheRoomOfForgottenSlotsGoesFirst)
{
	FrameStateRing ring(std::pmr::new_delete_resource());
	for (uint64_t frame = 1; frame <= 100; ++frame)
	{
		ASSERT_TRUE(ring.Add(frame, ScopeOf(frame, 63)));
	}
	// Acknowledged frames leave their room behind for later ones; past the
	// bound that room goes, as much as it must, before any frame held.
	for (uint64_t frame = 1; frame <= 90; ++frame)
	{
		ring.Forget(frame);
	}
	const size_t before = ring.MemoryBytes();
	const size_t room = 63 * sizeof(ky::FrameEntity);
	ring.FitWithin(before - 10 * room, 101, 0, 0);
	EXPECT_EQ(ring.size(), 10u);
	EXPECT_EQ(ring.MemoryBytes(), before - 10 * room);
	EXPECT_FALSE(ring.WasPruned(50)) << "acknowledged, never pruned";

	ring.FitWithin(1000, 101, 2000, 0);
	ASSERT_TRUE(ring.Add(101, ScopeOf(101, 2000)));
	EXPECT_EQ(FramesAfter(ring, 0), (std::vector<uint64_t>{101}));
	EXPECT_TRUE(ring.WasPruned(100));
	EXPECT_TRUE(ring.WasPruned(50)) << "before a pruned frame";
}

TEST(FrameStateRing, ThePrunedFramesRemovalsAreKeptForAClientThatLostThem)
{
	FrameStateRing ring(std::pmr::new_delete_resource());
	for (uint64_t frame = 1; frame <= 10; ++frame)
	{
		ASSERT_TRUE(ring.Add(frame, ScopeOf(frame, 1, frame % 2)));
	}
	// Acknowledged frames' removals reached the client.
	ring.Forget(1);
	for (uint64_t frame = 2; frame <= 8; ++frame)
	{
		ring.Prune(frame);
	}
	std::vector<uint32_t> keys;
	ring.TakePrunedDeletions(4, [&keys](const ky::FrameDeletion& deletion) { keys.push_back(deletion.key); });
	EXPECT_EQ(keys, (std::vector<uint32_t>{5 << 16, 7 << 16}));
	keys.clear();
	ring.TakePrunedDeletions(0, [&keys](const ky::FrameDeletion& deletion) { keys.push_back(deletion.key); });
	EXPECT_TRUE(keys.empty()) << "taken once";

	// Only the newest few are kept.
	FrameStateRing busy(std::pmr::new_delete_resource());
	ASSERT_TRUE(busy.Add(1, ScopeOf(1, 0, 3000)));
	ASSERT_TRUE(busy.Add(2, ScopeOf(2, 0, 3000)));
	busy.Prune(1);
	busy.Prune(2);
	size_t kept = 0;
	uint64_t firstKept = 0;
	busy.TakePrunedDeletions(0, [&](const ky::FrameDeletion& deletion) {
		firstKept = kept++ == 0 ? deletion.key : firstKept;
	});
	EXPECT_EQ(kept, FrameStateRing::kPrunedDeletions);
	EXPECT_EQ(firstKept, uint32_t(1 << 16 | (6000 - FrameStateRing::kPrunedDeletions)));
}

TEST(FrameStateRing, ARingAFewFramesLongGivesBackTheSlotsASilenceMadeIt)
{
	FrameStateRing ring(std::pmr::new_delete_resource());
	for (uint64_t frame = 1; frame <= FrameStateRing::kSilentWindow; ++frame)
	{
		ASSERT_TRUE(ring.Add(frame, ScopeOf(frame, 1)));
	}
	const size_t grown = ring.MemoryBytes();
	ring.ShrinkToHeld();
	EXPECT_EQ(ring.MemoryBytes(), grown) << "it holds them all";
	for (uint64_t frame = 1; frame <= FrameStateRing::kSilentWindow - FrameStateRing::kHeardWindow; ++frame)
	{
		ring.Prune(frame);
	}
	ring.ShrinkToHeld();
	EXPECT_LT(ring.MemoryBytes(), grown / 4);
	EXPECT_EQ(ring.size(), FrameStateRing::kHeardWindow);
	for (uint64_t frame = FrameStateRing::kSilentWindow - FrameStateRing::kHeardWindow + 1;
	     frame <= FrameStateRing::kSilentWindow; ++frame)
	{
		ASSERT_TRUE(Holds(ring, frame)) << frame;
	}
	ASSERT_TRUE(ring.Add(FrameStateRing::kSilentWindow + 1, StateOf(FrameStateRing::kSilentWindow + 1)));
	EXPECT_TRUE(Holds(ring, FrameStateRing::kSilentWindow + 1));
}

// What a ring allocates from its resource, counted.
class CountingResource final : public std::pmr::memory_resource
{
public:
	size_t allocations = 0;

private:
	void* do_allocate(size_t bytes, size_t alignment) override
	{
		++allocations;
		return std::pmr::new_delete_resource()->allocate(bytes, alignment);
	}
	void do_deallocate(void* pointer, size_t bytes, size_t alignment) override
	{
		std::pmr::new_delete_resource()->deallocate(pointer, bytes, alignment);
	}
	bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// At its bound a ring moves room from the frame it prunes to the one it
// adds: a silent client's passes allocate nothing (a pool would hand out a
// block never touched before for each, and the server's memory would grow
// with every pass). Whether the ring is as long as its frames (a scope of
// 63) or far longer (a scope of 400, whose frames fill the bytes first).
TEST(FrameStateRing, AtItsBoundARingAllocatesNothingPassAfterPass)
{
	for (size_t entities : {63u, 400u})
	{
		CountingResource counting;
		FrameStateRing ring(&counting);
		const FrameState scope = ScopeOf(1, entities, 2);
		// Past the first 2,048 frames pruned their removals are all kept.
		uint64_t frame = 1;
		for (; frame <= 3000; ++frame)
		{
			ring.FitWithin(1048576, frame, scope.entities.size(), scope.deletions.size());
			ASSERT_TRUE(ring.Add(frame, scope));
		}
		const size_t settled = counting.allocations;
		const size_t bytes = ring.MemoryBytes();
		for (; frame <= 5000; ++frame)
		{
			ring.FitWithin(1048576, frame, scope.entities.size(), scope.deletions.size());
			ASSERT_TRUE(ring.Add(frame, scope));
		}
		EXPECT_EQ(counting.allocations, settled) << entities << " entities";
		EXPECT_EQ(ring.MemoryBytes(), bytes) << entities << " entities";
		EXPECT_LE(bytes, 1048576u) << entities << " entities";
	}
}

// The window goes by the time since the client was last heard from, never
// by the clock's reading at that moment: a client heard from a moment ago
// on a server that has run for an hour keeps the short one.
TEST(FrameStateRing, TheWindowFollowsHowLongAClientHasBeenSilent)
{
	struct Case
	{
		int64_t silentMs;
		uint64_t window;
	};
	for (const Case& c : {Case{0, 650}, Case{5000, 650}, Case{5001, 4000}, Case{3600000, 4000}, Case{-3, 650}})
	{
		EXPECT_EQ(FrameStateRing::WindowFor(c.silentMs), c.window) << c.silentMs;
	}
}
}
