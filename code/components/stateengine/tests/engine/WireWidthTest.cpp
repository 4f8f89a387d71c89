#include "stateengine/src/sync/WireWidth.h"

#include "BitBuffer.h"
#include "core/GameModeFlags.h"

#include <gtest/gtest.h>

namespace
{
using ky::sync::WireWidth;

// Sets the mode for one test and puts back the one the process had (the
// length-hack test processes start with it on).
class LengthHackMode
{
public:
	explicit LengthHackMode(bool on)
		: m_bigMode(ky::IsBigMode()), m_lengthHack(ky::IsLengthHack())
	{
		ky::SetBigModeHack(on, on);
	}

	~LengthHackMode()
	{
		ky::SetBigModeHack(m_bigMode, m_lengthHack);
	}

private:
	bool m_bigMode;
	bool m_lengthHack;
};

TEST(WireWidth, OnlyThirteenBitFieldsWidenAndOnlyInTheLengthHackMode)
{
	struct Case
	{
		bool lengthHack;
		int bits;
		int width;
	};
	for (const Case& c : { Case{ false, 13, 13 }, Case{ true, 13, 16 }, Case{ true, 12, 12 }, Case{ true, 16, 16 },
	                       Case{ false, 3, 3 }, Case{ true, 32, 32 } })
	{
		LengthHackMode mode(c.lengthHack);
		EXPECT_EQ(WireWidth(c.bits), c.width) << "hack " << c.lengthHack << " bits " << c.bits;
	}
}

// An object id and the uniqifier after it, as the clone commands carry them:
// written and read at the field's wire width they come back whole in either
// mode, and the uniqifier starts where the id ends.
TEST(WireWidth, AnObjectIdAtItsWireWidthComesBackWholeInEitherMode)
{
	struct Case
	{
		bool lengthHack;
		uint32_t objectId;
		int32_t uniqifierAt;
	};
	for (const Case& c : { Case{ false, 8191, 13 }, Case{ true, 0xFFFE, 16 } })
	{
		LengthHackMode mode(c.lengthHack);
		ky::BitBuffer writer(size_t(8));
		writer.WriteBits(WireWidth(13), c.objectId);
		writer.WriteBits(16, 0x1234);

		ky::BitBuffer reader(writer.GetBytes());
		uint32_t objectId = 0;
		uint32_t uniqifier = 0;
		ASSERT_TRUE(reader.ReadBits(&objectId, WireWidth(13)));
		EXPECT_EQ(reader.GetCurrentBit(), c.uniqifierAt);
		ASSERT_TRUE(reader.ReadBits(&uniqifier, 16));
		EXPECT_EQ(objectId, c.objectId) << "hack " << c.lengthHack;
		EXPECT_EQ(uniqifier, 0x1234u) << "hack " << c.lengthHack;
	}
}
}
