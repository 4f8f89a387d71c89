// The entity record's frame slots: one per slot id a client can hold in the
// mode the record was made in, each starting at frame 0.

#include "GameModeFlags.h"
#include "state/Pool.h"

#include <gtest/gtest.h>

namespace
{
// Each table row makes one entity record in its mode and looks up one slot. The rows sit on both
// sides of the last valid id: 128 without big mode, 2048 with it. The mode is shared by the whole
// process, so the fixture puts it back after every row.
struct FrameSlotCase
{
	bool bigMode;
	size_t slot;
	bool held;
};

class EntityRecordFrameSlots : public testing::TestWithParam<FrameSlotCase>
{
protected:
	void TearDown() override { ky::SetBigModeHack(m_bigMode, m_lengthHack); }

private:
	// Read when the fixture is constructed, before the test body changes the mode, so TearDown
	// restores what was set earlier.
	bool m_bigMode = ky::IsBigMode();
	bool m_lengthHack = ky::IsLengthHack();
};

TEST_P(EntityRecordFrameSlots, HoldsEverySlotIdOfItsModeAndNoOther)
{
	const FrameSlotCase& c = GetParam();
	ky::SetBigModeHack(c.bigMode, false);
	// Made only after the mode is set, because the record's slots follow the mode it was made in.
	auto entity = ky::sync::SyncEntityRef::Make();
	ky::sync::FrameSlot* frames = entity->FramesOf(c.slot);
	ASSERT_EQ(frames != nullptr, c.held);
	if (frames)
	{
		EXPECT_EQ(frames->sent, 0u);
		EXPECT_EQ(frames->preSent, 0u);
		frames->sent = 7;
		// A second lookup must reach the same slot; had FramesOf handed out a copy, this would
		// still read 0.
		EXPECT_EQ(entity->FramesOf(c.slot)->sent, 7u);
	}
}

INSTANTIATE_TEST_SUITE_P(Table, EntityRecordFrameSlots,
                         testing::Values(FrameSlotCase{false, 0, true}, FrameSlotCase{false, 128, true},
                                         FrameSlotCase{false, 129, false}, FrameSlotCase{false, 2048, false},
                                         FrameSlotCase{true, 128, true}, FrameSlotCase{true, 2048, true},
                                         FrameSlotCase{true, 2049, false}));
}
