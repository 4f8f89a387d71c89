// The nodes' slot bit set answers as a std::bitset of the same size, on
// either side of the words it keeps in place.

#include "stateengine/src/sync/SlotBitSet.h"

#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

namespace
{
// 2056 is 32 words of 64 bits and 8 bits more, so the last word is partly used and all() must not
// expect its spare bits. With 3 words in place, bits 0 to 191 lie inside the set and 192 is the
// first beyond.
constexpr size_t kBits = 2056;
using Set = ky::sync::SlotBitSet<kBits, 3>;

// An operation: 's' sets, 'r' resets; bit -1 is the whole set.
struct Step
{
	char op;
	int bit;
};

struct SetCase
{
	// Also becomes the test's name suffix, so it must be unique and hold letters and digits only.
	const char* name;
	std::vector<Step> steps;
};

void Apply(const Step& step, Set& set, std::bitset<kBits>& expected)
{
	if (step.bit < 0)
	{
		// The comma expressions apply the same operation to both sets, which keeps the std::bitset
		// a valid oracle for the next step.
		step.op == 's' ? (set.set(), expected.set()) : (set.reset(), expected.reset());
		return;
	}
	step.op == 's' ? (set.set(size_t(step.bit)), expected.set(size_t(step.bit)))
	               : (set.reset(size_t(step.bit)), expected.reset(size_t(step.bit)));
}

class SlotBitSets : public testing::TestWithParam<SetCase>
{
};

TEST_P(SlotBitSets, AnswersAsABitsetAfterEveryStep)
{
	Set set;
	std::bitset<kBits> expected;
	// The probes sit on both sides of word edges, of the in-place limit at 192 and of the last
	// word's start at 2048.
	const size_t probes[] = {0, 63, 64, 128, 191, 192, 193, 255, 256, 1000, 2047, 2048, 2055};
	for (size_t n = 0; n < GetParam().steps.size(); ++n)
	{
		Apply(GetParam().steps[n], set, expected);
		const std::string at = "after step " + std::to_string(n);
		EXPECT_EQ(set.all(), expected.all()) << at;
		EXPECT_EQ(set.none(), expected.none()) << at;
		for (size_t bit : probes)
		{
			EXPECT_EQ(set.test(bit), expected.test(bit)) << at << ", bit " << bit;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Table, SlotBitSets,
                         testing::Values(
                             SetCase{"InPlaceOnly", {{'s', 0}, {'s', 128}, {'r', 0}, {'r', 128}}},
                             SetCase{"AllSetThenOneClearedInPlace", {{'s', -1}, {'r', 5}, {'s', 5}}},
                             SetCase{"AllSetThenOneClearedPastThePlace", {{'s', -1}, {'r', 192}, {'s', 192}}},
                             SetCase{"LastBitAlone", {{'s', 2055}, {'r', 2055}, {'s', -1}, {'r', 2055}}},
                             SetCase{"MixedPastThePlaceThenCleared", {{'s', 1000}, {'s', 2048}, {'r', -1}, {'s', 193}}},
                             SetCase{"EveryBitOneByOne",
                                     [] {
	                                     std::vector<Step> steps;
	                                     for (int bit = 0; bit < int(kBits); ++bit)
	                                     {
		                                     // all() must stay false through 2055 of these steps
		                                     // and turn true at the last one.
		                                     steps.push_back({'s', bit});
	                                     }
	                                     // One cleared bit past the in-place words must make all()
	                                     // false again.
	                                     steps.push_back({'r', 2000});
	                                     return steps;
                                     }()}),
                         [](const testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });
}
