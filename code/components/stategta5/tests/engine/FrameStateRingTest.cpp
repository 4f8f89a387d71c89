// The frame states a client holds: frames found by number through the
// ring's growth and holes, the order of later frames, and an old frame the
// client never acknowledged, which must neither be lost nor make the ring
// grow with every pass.

#include "stategta5/src/engine/tick/FrameStateRing.h"

#include <gtest/gtest.h>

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
