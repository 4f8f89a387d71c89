/*
 * Checks rate limiting from a single token bucket up to the store that makes limiters by name. A
 * bucket holds at most its burst and refills at its rate; a keyed limiter judges each key by its
 * own bucket, and peer addresses also by a flood bucket that refusals drain until a cooldown
 * begins. The store ties each name to a rate and a burst setting in a console context, so the
 * store tests change settings first and look the limiter up again afterwards. Refill is tested by
 * passing the time in, without sleeping.
 */
#include "core/RateLimiterStore.h"
#include "core/RateLimits.h"

#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// The text must parse as an address with a port, because the result is dereferenced at once.
net::PeerAddress Address(const char* text)
{
	return *net::PeerAddress::FromString(text);
}

TEST(TokenBucket, FullAtFirstUseThenRefillsAtItsRate)
{
	TokenBucket bucket(1.0, 5.0);
	const double start = 1000.0;
	for (int i = 0; i < 5; ++i)
	{
		EXPECT_TRUE(bucket.ConsumeAt(1.0, start)) << i;
	}
	// The refused calls take nothing: half a second later the bucket holds 0.5, and after a full
	// second exactly the 1 token asked for. Had a refusal cost tokens, the call at start + 1.0
	// would fail.
	EXPECT_FALSE(bucket.ConsumeAt(1.0, start));
	EXPECT_FALSE(bucket.ConsumeAt(1.0, start + 0.5));
	EXPECT_TRUE(bucket.ConsumeAt(1.0, start + 1.0));
	EXPECT_FALSE(bucket.ConsumeAt(6.0, start + 100.0)) << "more than the burst never fits";
}

TEST(TokenBucket, ResetKeepsTheTokensAvailableNow)
{
	TokenBucket bucket(1.0, 10.0);
	const double start = 50.0;
	ASSERT_TRUE(bucket.ConsumeAt(8.0, start));
	// 10 - 8 leaves 2 tokens, and the reset must carry those over. Taking 1.5 shows that it did
	// not empty the bucket, and the refusal of 1.0 from the remaining 0.5 that it did not fill it.
	// At the new rate 0.2 s adds 5 * 0.2 = 1, making 1.5.
	bucket.ResetAt(5.0, 10.0, start);
	EXPECT_TRUE(bucket.ConsumeAt(1.5, start));
	EXPECT_FALSE(bucket.ConsumeAt(1.0, start));
	EXPECT_TRUE(bucket.ConsumeAt(1.0, start + 0.2)) << "the new rate refills";
}

// The steady clock starts near 0 at boot: a bucket's first use must find it
// full however young the clock is, for the limiter's buckets and its flood
// buckets alike.
TEST(TokenBucket, FullAtFirstUseOnAYoungClock)
{
	for (double firstUse : {0.0, 1e-9, 0.5, 59.0, -3.0})
	{
		TokenBucket bucket(0.001, 4.0);
		// Asking takes no tokens, or the ConsumeAt of the whole burst on the next line would be
		// refused.
		EXPECT_TRUE(bucket.CanConsumeAt(4.0, firstUse)) << firstUse;
		EXPECT_TRUE(bucket.ConsumeAt(4.0, firstUse)) << firstUse;
		EXPECT_FALSE(bucket.ConsumeAt(1.0, firstUse)) << firstUse;

		TokenBucket resized(0.001, 2.0);
		// This bucket has not been used when it is reset, so the reset itself has to treat it as
		// full at a clock near or below zero. It then holds at least the 2 tokens of its old
		// burst.
		resized.ResetAt(0.001, 3.0, firstUse);
		EXPECT_TRUE(resized.ConsumeAt(2.0, firstUse)) << "a reset keeps a full bucket full, capped at the old burst";
	}
}

TEST(KeyedRateLimiter, ANewKeyHasItsBurstAndItsFloodAllowanceAtClockZero)
{
	ky::KeyedRateLimiter<uint32_t, 0> limiter(0.001, 3.0);
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_TRUE(limiter.ConsumeAt(1u, 1.0, int64_t(i))) << i;
	}
	EXPECT_FALSE(limiter.ConsumeAt(1u, 1.0, 3));

	// Burst 3: its flood bucket (4.5) absorbs four refusals, the fifth starts
	// the cooldown, from the first nanosecond of the clock.
	ky::KeyedRateLimiter<net::PeerAddress, 1> flooded(0.001, 3.0);
	auto address = Address("192.0.2.30:7");
	std::vector<std::pair<bool, bool>> outcomes;
	for (int i = 0; i < 9; ++i)
	{
		// Cleared for each call, so that a true comes from this call and not from an earlier one.
		bool isCooldown = false;
		bool accepted = flooded.ConsumeAt(address, int64_t(i), &isCooldown);
		outcomes.emplace_back(accepted, isCooldown);
	}
	// The flood bucket goes 4.5, 3.5, 2.5, 1.5, 0.5 over four refusals and cannot pay for the
	// fifth. That fifth refusal starts the cooldown but still reports false; the flag is true from
	// the following call on, here the ninth.
	std::vector<std::pair<bool, bool>> expected = {{true, false},  {true, false},  {true, false},
	                                               {false, false}, {false, false}, {false, false},
	                                               {false, false}, {false, false}, {false, true}};
	EXPECT_EQ(outcomes, expected);
}

TEST(KeyedRateLimiter, PortsShareABucketButAddressFormsDoNot)
{
	// With a burst of 1 and a refill of one token in 1000 s, a second request is accepted only if
	// it falls under another key. The real clock behind Consume cannot blur that. The IPv4-mapped
	// IPv6 form of the same address counts as another key.
	ky::KeyedRateLimiter<net::PeerAddress, 1> limiter(0.001, 1.0);
	EXPECT_TRUE(limiter.Consume(Address("192.0.2.1:1000")));
	EXPECT_FALSE(limiter.Consume(Address("192.0.2.1:2000")));
	EXPECT_TRUE(limiter.Consume(Address("[::ffff:192.0.2.1]:1000")));
	EXPECT_TRUE(limiter.Consume(Address("192.0.2.2:1000")));
}

TEST(KeyedRateLimiter, AFloodStartsACooldownThatSkipsTheBuckets)
{
	// Burst 2: two accepted; the flood bucket (burst 3) absorbs three
	// refusals; the next refusal starts the cooldown.
	ky::KeyedRateLimiter<net::PeerAddress, 1> limiter(0.001, 2.0);
	auto address = Address("198.51.100.7:5");
	std::vector<std::pair<bool, bool>> outcomes;
	for (int i = 0; i < 8; ++i)
	{
		bool isCooldown = false;
		bool accepted = limiter.Consume(address, &isCooldown);
		outcomes.emplace_back(accepted, isCooldown);
	}
	std::vector<std::pair<bool, bool>> expected = {{true, false},  {true, false},  {false, false}, {false, false},
	                                               {false, false}, {false, false}, {false, true},  {false, true}};
	EXPECT_EQ(outcomes, expected);
}

TEST(KeyedRateLimiter, TheLeastRecentKeyIsForgottenAndStartsFullAgain)
{
	// The loop fills the limiter with 4000 keys, each left with an empty bucket. An accepted
	// request for an old key therefore means that it was forgotten and made anew.
	ky::KeyedRateLimiter<uint32_t, 0> limiter(0.001, 1.0);
	for (uint32_t id = 0; id < 4000; ++id)
	{
		ASSERT_TRUE(limiter.Consume(id, 1.0));
	}
	// A refused request also counts as a use. It moves key 0 to the front, which leaves key 1 as
	// the oldest when key 4000 needs room.
	EXPECT_FALSE(limiter.Consume(0u, 1.0)) << "key 0 is now the most recent";
	EXPECT_TRUE(limiter.Consume(4000u, 1.0)) << "evicts key 1";
	EXPECT_TRUE(limiter.Consume(1u, 1.0));
	EXPECT_FALSE(limiter.Consume(0u, 1.0));
}

class RateLimiterStoreTest : public ::testing::Test
{
protected:
	// A new context for each test keeps the settings registered by one test from reaching the
	// next.
	void SetUp() override { console::CreateContext(nullptr, &context); }

	std::string Setting(const std::string& name)
	{
		auto entry = context->GetVariableManager()->FindEntryRaw(name);
		// The marker tells a setting that was not registered from one that has an empty value.
		return entry ? entry->GetValueString() : "<none>";
	}

	// As `set` would, for a setting that exists.
	void Set(const std::string& name, const std::string& value)
	{
		auto entry = context->GetVariableManager()->FindEntryRaw(name);
		// ASSERT_TRUE returns from this helper, which keeps the next line from using a null entry,
		// but the calling test goes on.
		ASSERT_TRUE(entry) << name;
		entry->SetValueString(value);
	}

	fwRefContainer<console::Context> context;
};

TEST_F(RateLimiterStoreTest, ALimiterRegistersItsSettingsAndKeepsItsFirstDefaults)
{
	fwRefContainer<ky::PeerAddressRateLimiterStore> store(new ky::PeerAddressRateLimiterStore(context.GetRef()));
	auto* first = store->GetRateLimiter("getinfo", {2.0, 10.0});
	EXPECT_EQ(first->GetRate(), 2.0);
	EXPECT_EQ(first->GetBurst(), 10.0);
	EXPECT_NE(Setting("rateLimiter_getinfo_rate"), "<none>");
	EXPECT_NE(Setting("rateLimiter_getinfo_burst"), "<none>");

	// The defaults matter only when the name is new. A later caller with other numbers gets the
	// same limiter, still at 2.0.
	auto* again = store->GetRateLimiter("getinfo", {7.0, 70.0});
	EXPECT_EQ(again, first);
	EXPECT_EQ(again->GetRate(), 2.0);
}

TEST_F(RateLimiterStoreTest, ChangedSettingsApplyAtTheNextLookUpAndTinyOnesAreIgnored)
{
	fwRefContainer<ky::PeerAddressRateLimiterStore> store(new ky::PeerAddressRateLimiterStore(context.GetRef()));
	store->GetRateLimiter("rcon", {0.2, 5.0});

	struct Case
	{
		const char* rate;
		const char* burst;
		double expectedRate;
		double expectedBurst;
	};
	// The rows build on each other, as they all act on one limiter. A pair is taken or ignored as
	// a whole: in the third row the rate 3 would do, but the burst 0.01 is too small, so both stay
	// at 5. The ignored rows keep the values in force and do not fall back to the 0.2 passed at
	// the look-up.
	const Case cases[] = {
	    {"5", "5", 5.0, 5.0},
	    {"0", "5", 5.0, 5.0},
	    {"3", "0.01", 5.0, 5.0},
	    {"1.5", "8", 1.5, 8.0},
	};
	for (const auto& row : cases)
	{
		Set("rateLimiter_rcon_rate", row.rate);
		Set("rateLimiter_rcon_burst", row.burst);
		auto* limiter = store->GetRateLimiter("rcon", {0.2, 5.0});
		EXPECT_FLOAT_EQ(limiter->GetRate(), row.expectedRate) << row.rate << " " << row.burst;
		EXPECT_FLOAT_EQ(limiter->GetBurst(), row.expectedBurst) << row.rate << " " << row.burst;
	}
}

TEST_F(RateLimiterStoreTest, ASettingThatAlreadyExistsKeepsItsValue)
{
	// Registered before the store looks up the name, so its 9 wins over the caller's default of 4.
	ConVar<float> earlier(context.GetRef(), "rateLimiter_http_info_rate", ConVar_None, 9.0f);
	fwRefContainer<ky::PeerAddressRateLimiterStore> store(new ky::PeerAddressRateLimiterStore(context.GetRef()));
	EXPECT_FLOAT_EQ(store->GetRateLimiter("http_info", {4.0, 10.0})->GetRate(), 9.0);
}
}

namespace
{
TEST_F(RateLimiterStoreTest, ThreadsAskingForANewNameAtOnceShareOneLimiterAndItsSettings)
{
	fwRefContainer<ky::PeerAddressRateLimiterStore> store(new ky::PeerAddressRateLimiterStore(context.GetRef()));
	// Sized before the threads start: each thread writes its own element, and the vector must not
	// move meanwhile. The elements are read after the joins.
	std::vector<ky::PeerAddressRateLimiterStore::Limiter*> seen(8);
	std::vector<std::thread> threads;
	for (size_t i = 0; i < seen.size(); ++i)
	{
		threads.emplace_back([&, i] { seen[i] = store->GetRateLimiter("getstatus", {1.0, 5.0}); });
	}
	for (auto& thread : threads)
	{
		thread.join();
	}
	for (auto* limiter : seen)
	{
		EXPECT_EQ(limiter, seen[0]);
	}
	EXPECT_NE(Setting("rateLimiter_getstatus_rate"), "<none>");
	EXPECT_NE(Setting("rateLimiter_getstatus_burst"), "<none>");
}
}

namespace
{
// A keyed limiter counts its clock in whole nanoseconds, whereas the TokenBucket tests above pass
// seconds as a double.
constexpr int64_t kSecond = 1'000'000'000;
// Far from 0, where a bucket made with zeroTime 0 would look empty.
constexpr int64_t kStart = 5000 * kSecond;

TEST(KeyedRateLimiter, ANewAddressSendsItsBurstThenAtTheRate)
{
	const auto& row = ky::RateLimitNamed("getinfo");
	ky::KeyedRateLimiter<net::PeerAddress, 1> limiter(row.defaults.rate, row.defaults.burst);
	auto address = Address("203.0.113.9:40000");
	int accepted = 0;
	for (int i = 0; i < 12; ++i)
	{
		accepted += limiter.ConsumeAt(address, kStart) ? 1 : 0;
	}
	// All twelve requests come at the same instant, so nothing refills and just the burst of 10
	// gets through. Afterwards half a second at 2 per second earns exactly the one token the next
	// request needs.
	EXPECT_EQ(accepted, 10);
	// Two refusals so far; the flood bucket (15) is far from empty. One
	// request each half second is then always answered.
	for (int i = 1; i <= 20; ++i)
	{
		EXPECT_TRUE(limiter.ConsumeAt(address, kStart + i * kSecond / 2)) << i;
	}
}

TEST(KeyedRateLimiter, ACooldownLastsFifteenSecondsThenTheRefilledBucketsJudge)
{
	ky::KeyedRateLimiter<net::PeerAddress, 1> limiter(1.0, 2.0);
	auto address = Address("198.51.100.20:9");
	// 2 from the bucket, then the flood bucket (burst 3) takes 3 refusals and
	// the 4th starts the cooldown.
	for (int i = 0; i < 6; ++i)
	{
		limiter.ConsumeAt(address, kStart);
	}
	struct Case
	{
		int64_t at;
		bool accepted;
		bool isCooldown;
	};
	// The times go just past the end of the cooldown. By then the bucket has refilled to its cap
	// of 2, not to 15, so two requests pass and the third is refused by the bucket itself, with
	// the flag false.
	const Case cases[] = {
	    {kStart + 5 * kSecond, false, true},
	    {kStart + 15 * kSecond - 1'000'000, false, true},
	    {kStart + 15 * kSecond + 2'000'000, true, false},
	    {kStart + 15 * kSecond + 3'000'000, true, false},
	    {kStart + 15 * kSecond + 4'000'000, false, false},
	};
	for (const auto& row : cases)
	{
		bool isCooldown = false;
		EXPECT_EQ(limiter.ConsumeAt(address, row.at, &isCooldown), row.accepted) << row.at - kStart;
		EXPECT_EQ(isCooldown, row.isCooldown) << row.at - kStart;
	}
}

TEST(KeyedRateLimiter, AnUpdateKeepsTheTokensAndRefillsAtTheNewRate)
{
	ky::KeyedRateLimiter<uint32_t, 0> limiter(1.0, 5.0);
	ASSERT_TRUE(limiter.ConsumeAt(7u, 5.0, kStart));
	// The update must not hand key 7 a new burst. It stays at 0 and earns 4 * 0.25 = 1 token in
	// the next quarter second.
	limiter.UpdateAt(4.0, 5.0, kStart);
	EXPECT_FALSE(limiter.ConsumeAt(7u, 1.0, kStart)) << "an empty bucket stays empty";
	EXPECT_TRUE(limiter.ConsumeAt(7u, 1.0, kStart + kSecond / 4));
	EXPECT_FALSE(limiter.ConsumeAt(8u, 6.0, kStart)) << "more than the burst never fits";
}

TEST_F(RateLimiterStoreTest, EveryLimitOfTheTableStartsAtItsDefaults)
{
	fwRefContainer<ky::PeerAddressRateLimiterStore> peers(new ky::PeerAddressRateLimiterStore(context.GetRef()));
	fwRefContainer<ky::NetIdRateLimiterStore> ids(new ky::NetIdRateLimiterStore(context.GetRef()));
	for (const auto& row : ky::kRateLimits)
	{
		// This look-up also registers the row's settings, so it has to come before the burst
		// setting is read below.
		double rate = row.key == ky::RateLimitKey::PeerAddress ? ky::LimiterOf(*peers, row)->GetRate()
		                                                        : ky::LimiterOf(*ids, row)->GetRate();
		EXPECT_FLOAT_EQ(rate, row.defaults.rate) << row.name;
		// The setting holds a float and is compared as text, so the expected burst goes through
		// float and six decimals too: 10 becomes "10.000000".
		EXPECT_EQ(Setting(std::string("rateLimiter_") + row.name + "_burst"),
		          fmt::sprintf("%f", float(row.defaults.burst)))
		    << row.name;
	}
}

TEST_F(RateLimiterStoreTest, ALimiterMadeWhileItsSettingIsTooSmallUsesTheCallersDefaults)
{
	// With no earlier valid values to keep, a new limiter falls back to the caller's rate, 2.0 for
	// this row. A rate of 0 would have left it without refill.
	ConVar<float> earlier(context.GetRef(), "rateLimiter_getinfo_rate", ConVar_None, 0.0f);
	fwRefContainer<ky::PeerAddressRateLimiterStore> store(new ky::PeerAddressRateLimiterStore(context.GetRef()));
	auto* limiter = ky::LimiterOf(*store, ky::RateLimitNamed("getinfo"));
	EXPECT_EQ(limiter->GetRate(), 2.0);
	EXPECT_TRUE(limiter->Consume(Address("192.0.2.50:1")));
}
}
