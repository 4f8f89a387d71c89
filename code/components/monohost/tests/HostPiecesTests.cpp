// The host's pieces that need no running Mono: the search path, the
// per-domain counters, the assemblies a stack walk skips and the packed
// frame list.

#include "DomainCounters.h"
#include "MonoComponentHostShared.h"
#include "StackFrames.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

namespace ky::mono
{
namespace
{
TEST(MonoSearchPath, JoinsTheFrameworkFolderAndItsV2FolderWithAColon)
{
	// Both parts keep their trailing slash, and the root is repeated in full after the colon.
	EXPECT_EQ(MonoSearchPath("/srv/q/ostra/clr2/"), "/srv/q/ostra/clr2/lib/mono/4.5/:/srv/q/ostra/clr2/lib/mono/4.5/v2/");
}

// The ids include both sides of 127 and 128, a negative one and two that share a bucket, so a
// count credited to the wrong id shows up as a wrong sum.
TEST(DomainCounters, CountsSmallAndLargeIdsApartAndAnswersZeroForUnseenIds)
{
	DomainCounters counters;
	counters.Add(1, 100);
	counters.Add(1, 20);
	counters.Add(127, 5);
	counters.Add(128, 7);
	counters.Add(-3, 9);
	counters.Add(128 + 4097, 11);  // the same bucket as 128

	struct Case
	{
		int32_t id;
		uint64_t bytes;
	};
	// Id 1 was added twice, 100 + 20 = 120. Ids 0 and 500 were never added and have to read as
	// zero.
	for (const Case& c : {Case{1, 120}, Case{127, 5}, Case{128, 7}, Case{-3, 9}, Case{128 + 4097, 11}, Case{0, 0},
	                      Case{500, 0}})
	{
		EXPECT_EQ(counters.Get(c.id), c.bytes) << c.id;
	}
	counters.Clear();
	EXPECT_EQ(counters.Get(1), 0u);
	EXPECT_EQ(counters.Get(128), 0u);
}

TEST(DomainCounters, StopsAddingLargeIdsWhenTheTableIsFull)
{
	DomainCounters counters;
	// Uses up the whole capacity with distinct ids from 1000 on, one byte each.
	for (int32_t i = 0; i < static_cast<int32_t>(DomainCounters::kLargeCapacity); ++i)
	{
		ASSERT_TRUE(counters.Add(1000 + i, 1));
	}
	// A refused id reports false and leaves no partial count behind.
	EXPECT_FALSE(counters.Add(999999, 1));
	EXPECT_EQ(counters.Get(999999), 0u);
	// Ids already counted still are, and small ids need no room.
	EXPECT_TRUE(counters.Add(1000, 1));
	// One byte from the filling loop and one from the Add above.
	EXPECT_EQ(counters.Get(1000), 2u);
	EXPECT_TRUE(counters.Add(3, 1));
}

TEST(StackFrames, SkipsTheRuntimesOwnAssemblies)
{
	struct Case
	{
		const char* assembly;
		bool skipped;
	};
	// "SystemX" and "MySystem" show that the name has to begin with "System"; "Syste" is shorter
	// than the six characters compared.
	for (const Case& c : {Case{"Halvard.Core", true}, Case{"mscorlib", true}, Case{"System", true},
	                      Case{"System.Core", true}, Case{"SystemX", true}, Case{"Game.net", false},
	                      Case{"MySystem", false}, Case{"Syste", false}})
	{
		EXPECT_EQ(IsRuntimeAssembly(c.assembly), c.skipped) << c.assembly;
	}
}

TEST(StackFrames, PacksEachFrameAsAMapOfFourEntriesInOrder)
{
	std::vector<char> empty = PackFrames({});
	// 0x90 is msgpack's array of zero elements, so an empty list still packs to one byte.
	EXPECT_EQ(empty, std::vector<char>{static_cast<char>(0x90)});

	StackFrameRecord frame;
	frame.name = "Game.OnAsk(String)";
	frame.file = "@race/Game.dll";
	frame.sourceFile = "/src/Game.cs";
	frame.line = 12;
	std::vector<char> packed = PackFrames({frame});
	// The handle owns the unpacked objects; list and map below refer into it and are valid while
	// it lives.
	msgpack::object_handle handle = msgpack::unpack(packed.data(), packed.size());
	const msgpack::object& list = handle.get();
	ASSERT_EQ(list.type, msgpack::type::ARRAY);
	ASSERT_EQ(list.via.array.size, 1u);
	const msgpack::object& map = list.via.array.ptr[0];
	ASSERT_EQ(map.type, msgpack::type::MAP);
	ASSERT_EQ(map.via.map.size, 4u);
	const char* keys[] = {"name", "file", "sourcefile", "line"};
	for (uint32_t i = 0; i < 4; ++i)
	{
		// Entries are read by position, so a change in the packing order fails here even if all
		// keys are present.
		EXPECT_EQ(map.via.map.ptr[i].key.as<std::string>(), keys[i]);
	}
	EXPECT_EQ(map.via.map.ptr[1].val.as<std::string>(), "@race/Game.dll");
	// The line in msgpack's shortest integer form: one byte for 12.
	EXPECT_EQ(static_cast<uint8_t>(packed.back()), 12);
}
}
}
