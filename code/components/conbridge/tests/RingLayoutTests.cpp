#include "RingLayout.h"
#include "SharedRing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace conbridge;

namespace
{
using Lines = std::vector<std::pair<std::string, std::string>>;

Lines Drain(ConsoleData& ring)
{
	Lines lines;
	DrainRing(ring, [&](std::string_view channel, std::string_view text) { lines.emplace_back(channel, text); });
	return lines;
}

std::unique_ptr<ConsoleData> EmptyRing()
{
	return std::make_unique<ConsoleData>();
}
}

TEST(SharedRing, ObjectsAreNamedWithAnEmptyFirstFieldAndSv)
{
	EXPECT_EQ(SharedDataObjectName("ConsoleData"), "/KEZ__SV_SharedData_ConsoleData");
	EXPECT_EQ(SharedDataObjectName("KezInitState"), "/KEZ__SV_SharedData_KezInitState");
}

TEST(RingLayout, FirstLineGoesToSlotZeroAndWakesTheReader)
{
	auto ring = EmptyRing();
	EXPECT_TRUE(WriteRingLine(*ring, "script:x", "hello"));
	EXPECT_STREQ(ring->textSlots[0], "hello");
	EXPECT_STREQ(ring->channelSlots[0], "script:x");
	EXPECT_EQ(ring->writeIndex, 1u);
	EXPECT_EQ(Drain(*ring), (Lines{{"script:x", "hello"}}));
	EXPECT_EQ(ring->readIndex, 1u);
	EXPECT_TRUE(Drain(*ring).empty());
}

TEST(RingLayout, LongTextsAndChannelsAreCutToTheirSlots)
{
	auto ring = EmptyRing();
	const std::string text(1500, 't');
	const std::string channel(60, 'c');
	WriteRingLine(*ring, channel, text.c_str());
	Lines lines = Drain(*ring);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].first, std::string(47, 'c'));
	EXPECT_EQ(lines[0].second, std::string(1023, 't'));
}

TEST(RingLayout, TheChannelStopsAtItsFirstNul)
{
	auto ring = EmptyRing();
	WriteRingLine(*ring, std::string_view("ab\0cd", 5), "x");
	EXPECT_EQ(Drain(*ring), (Lines{{"ab", "x"}}));
}

TEST(RingLayout, The512thUnreadLineMakesTheRingReadEmptyAndThe513thComesAlone)
{
	auto ring = EmptyRing();
	for (int i = 0; i < 511; ++i)
	{
		EXPECT_TRUE(WriteRingLine(*ring, "c", std::to_string(i).c_str()));
	}
	EXPECT_FALSE(WriteRingLine(*ring, "c", "511"));
	EXPECT_EQ(ring->writeIndex, 0u);
	EXPECT_TRUE(Drain(*ring).empty());
	EXPECT_TRUE(WriteRingLine(*ring, "c", "512"));
	EXPECT_EQ(Drain(*ring), (Lines{{"c", "512"}}));
}

TEST(RingLayout, DrainWrapsAt512)
{
	auto ring = EmptyRing();
	ring->readIndex = 510;
	ring->writeIndex = 510;
	for (const char* text : {"a", "b", "c"})
	{
		WriteRingLine(*ring, "c", text);
	}
	EXPECT_EQ(ring->writeIndex, 1u);
	EXPECT_EQ(Drain(*ring), (Lines{{"c", "a"}, {"c", "b"}, {"c", "c"}}));
	EXPECT_EQ(ring->readIndex, 1u);
}

TEST(RingLayout, ForeignIndicesAreReducedModulo512)
{
	auto ring = EmptyRing();
	ring->readIndex = 512 + 3;
	ring->writeIndex = 0xFFFFFFFFu;
	WriteRingLine(*ring, "c", "x");
	EXPECT_LT(ring->writeIndex, kRingSlots);
	Lines lines = Drain(*ring);
	EXPECT_LT(ring->readIndex, kRingSlots);
	EXPECT_FALSE(lines.empty());
}

TEST(RingLayout, SlotReadsStopAtTheSlotsEnd)
{
	auto ring = EmptyRing();
	std::memset(ring->channelSlots[0], 'c', kChannelSlotSize);
	std::memset(ring->textSlots[0], 't', kTextSlotSize);
	ring->writeIndex = 1;
	Lines lines = Drain(*ring);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].first.size(), kChannelSlotSize);
	EXPECT_EQ(lines[0].second.size(), kTextSlotSize);
}

TEST(RingLayout, InitStateStartsWithByte13Set)
{
	auto state = std::make_unique<InitState>();
	std::memset(state.get(), 0xAB, sizeof(InitState));
	InitialiseInitState(*state);
	EXPECT_EQ(state->ownerProcessId, 0u);
	EXPECT_EQ(state->secondProcessId, 0u);
	EXPECT_EQ(state->flags[0], 0);
	EXPECT_EQ(state->flags[1], 1);
	EXPECT_EQ(state->reserved[12287], 0);
}
