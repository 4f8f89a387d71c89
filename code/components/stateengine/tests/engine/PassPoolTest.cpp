// The pass's pool: every share of a stage runs once, whoever takes it; a
// stage asked for from inside a share, or while another runs, runs on its
// caller; a share's exception reaches the caller once the others have run;
// stage after stage, none is lost or waits for ever.

#include "stateengine/src/passes/PassPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ky
{
namespace
{
// How often each index of [0, count) was run, and whether every range
// handed over kept to the grain.
struct Visits
{
	explicit Visits(size_t count) : counts(new std::atomic<int>[count]), size(count)
	{
		for (size_t i = 0; i < count; ++i)
		{
			counts[i] = 0;
		}
	}

	void Run(const PassPool::Range& range, size_t grain)
	{
		if (range.size() > grain)
		{
			++oversized;
		}
		for (size_t i = range.begin(); i != range.end(); ++i)
		{
			++counts[i];
		}
	}

	bool EachOnce() const
	{
		for (size_t i = 0; i < size; ++i)
		{
			if (counts[i] != 1)
			{
				return false;
			}
		}
		return true;
	}

	std::unique_ptr<std::atomic<int>[]> counts;
	size_t size;
	std::atomic<int> oversized{0};
};

struct ShareCase
{
	size_t count;
	size_t grain;
};

const ShareCase kShareCases[] = {{0, 1}, {1, 1}, {7, 3}, {1000, 1}, {1000, 64}, {4097, 512}, {64, 0}, {5, 100}};

class PassPoolShares : public ::testing::TestWithParam<ShareCase>
{
};
}

TEST_P(PassPoolShares, EveryIndexRunsOnceInSharesOfTheGrain)
{
	const ShareCase& c = GetParam();
	Visits visits(c.count);
	const size_t grain = c.grain == 0 ? 1 : c.grain;
	PassPool::Get().Run(c.count, c.grain, [&](const PassPool::Range& range) { visits.Run(range, grain); });
	EXPECT_TRUE(visits.EachOnce());
	EXPECT_EQ(visits.oversized.load(), 0);
}

TEST(PassPool, AStageAskedForInsideAShareRunsThere)
{
	Visits outer(64);
	std::atomic<int> inner{0};
	PassPool::Get().Run(64, 1, [&](const PassPool::Range& range) {
		outer.Run(range, 1);
		const std::thread::id here = std::this_thread::get_id();
		PassPool::Get().Run(16, 1, [&](const PassPool::Range& nested) {
			EXPECT_EQ(std::this_thread::get_id(), here);
			inner += int(nested.size());
		});
	});
	EXPECT_TRUE(outer.EachOnce());
	EXPECT_EQ(inner.load(), 64 * 16);
}

TEST(PassPool, TwoCallersAtOnceBothHaveEveryIndexRunOnce)
{
	Visits first(20000);
	Visits second(20000);
	std::thread other([&] {
		for (int stage = 0; stage < 50; ++stage)
		{
			Visits each(400);
			PassPool::Get().Run(400, 4, [&](const PassPool::Range& range) { each.Run(range, 4); });
			EXPECT_TRUE(each.EachOnce());
		}
		PassPool::Get().Run(20000, 16, [&](const PassPool::Range& range) { second.Run(range, 16); });
	});
	PassPool::Get().Run(20000, 16, [&](const PassPool::Range& range) { first.Run(range, 16); });
	other.join();
	EXPECT_TRUE(first.EachOnce());
	EXPECT_TRUE(second.EachOnce());
}

TEST(PassPool, AShareThrowingReachesTheCallerOnceTheOthersRan)
{
	Visits visits(256);
	EXPECT_THROW(PassPool::Get().Run(256, 1,
	                                 [&](const PassPool::Range& range) {
		                                 visits.Run(range, 1);
		                                 if (range.begin() == 100)
		                                 {
			                                 throw std::runtime_error("share 100");
		                                 }
	                                 }),
	             std::runtime_error);
	EXPECT_TRUE(visits.EachOnce());
	// The pool serves the next stage.
	Visits after(256);
	PassPool::Get().Run(256, 1, [&](const PassPool::Range& range) { after.Run(range, 1); });
	EXPECT_TRUE(after.EachOnce());
}

TEST(PassPool, StageAfterStageNoneIsLost)
{
	// Short stages, as a pass's are, one right after the other: a thread
	// still leaving one meets the next.
	for (int stage = 0; stage < 3000; ++stage)
	{
		Visits visits(size_t(1 + stage % 97));
		PassPool::Get().Run(visits.size, 1, [&](const PassPool::Range& range) { visits.Run(range, 1); });
		ASSERT_TRUE(visits.EachOnce()) << stage;
	}
}

INSTANTIATE_TEST_SUITE_P(Counts, PassPoolShares, ::testing::ValuesIn(kShareCases),
                         [](const auto& info) {
	                         return "Count" + std::to_string(info.param.count) + "Grain" +
	                                std::to_string(info.param.grain);
                         });
}
