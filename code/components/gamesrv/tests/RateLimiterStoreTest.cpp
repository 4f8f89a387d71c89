/*
 * Checks rate limiting from the bottom up: a single token bucket, then buckets kept per key, then
 * the store that hands out named limiters configured by console variables. The bucket tests pass
 * the time in themselves, so they do not depend on the clock; the keyed ones use a rate of 0.001,
 * so that practically nothing refills while they run. The store tests work on a console context of
 * their own and reach the settings through its variable manager.
 */
#include "RateLimiterStore.h"

#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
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
	EXPECT_FALSE(bucket.ConsumeAt(1.0, start));
	// Half a second refills half a token, which is too little. The refusals take nothing, so at
	// start + 1.0 a whole token is there.
	EXPECT_FALSE(bucket.ConsumeAt(1.0, start + 0.5));
	EXPECT_TRUE(bucket.ConsumeAt(1.0, start + 1.0));
	EXPECT_FALSE(bucket.ConsumeAt(6.0, start + 100.0)) << "more than the burst never fits";
}

TEST(TokenBucket, ResetKeepsTheTokensAvailableNow)
{
	TokenBucket bucket(1.0, 10.0);
	const double start = 50.0;
	ASSERT_TRUE(bucket.ConsumeAt(8.0, start));
	// Of 10 tokens 2 are left, and the reset neither refills nor empties them: 1.5 fits and leaves
	// 0.5. After 0.2 s the new rate of 5 has added 1.0; the old rate of 1 would have added 0.2,
	// too little for the last call.
	bucket.ResetAt(5.0, 10.0, start);
	EXPECT_TRUE(bucket.ConsumeAt(1.5, start));
	EXPECT_FALSE(bucket.ConsumeAt(1.0, start));
	EXPECT_TRUE(bucket.ConsumeAt(1.0, start + 0.2)) << "the new rate refills";
}

TEST(KeyedRateLimiter, PortsShareABucketButAddressFormsDoNot)
{
	ky::KeyedRateLimiter<net::PeerAddress, 1> limiter(0.001, 1.0);
	EXPECT_TRUE(limiter.Consume(Address("192.0.2.1:1000")));
	EXPECT_FALSE(limiter.Consume(Address("192.0.2.1:2000")));
	// The IPv4-mapped IPv6 form is a key of its own, so it finds a full bucket although the plain
	// address has used up its one token.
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
	// The sixth call is the one that starts the cooldown, yet it still reports an ordinary
	// refusal; the flag is set from the seventh on.
	std::vector<std::pair<bool, bool>> expected = {{true, false},  {true, false},  {false, false}, {false, false},
	                                               {false, false}, {false, false}, {false, true},  {false, true}};
	EXPECT_EQ(outcomes, expected);
}

TEST(KeyedRateLimiter, TheLeastRecentKeyIsForgottenAndStartsFullAgain)
{
	ky::KeyedRateLimiter<uint32_t, 0> limiter(0.001, 1.0);
	for (uint32_t id = 0; id < 4000; ++id)
	{
		ASSERT_TRUE(limiter.Consume(id, 1.0));
	}
	// Even a refused attempt counts as a use. Without this call key 0 would be the oldest of the
	// 4000 and would go in place of key 1.
	EXPECT_FALSE(limiter.Consume(0u, 1.0)) << "key 0 is now the most recent";
	EXPECT_TRUE(limiter.Consume(4000u, 1.0)) << "evicts key 1";
	EXPECT_TRUE(limiter.Consume(1u, 1.0));
	EXPECT_FALSE(limiter.Consume(0u, 1.0));
}

class RateLimiterStoreTest : public ::testing::Test
{
protected:
	// A new context for each test keeps the settings one test registers from deciding the values
	// the next one reads.
	void SetUp() override { console::CreateContext(nullptr, &context); }

	std::string Setting(const std::string& name)
	{
		auto entry = context->GetVariableManager()->FindEntryRaw(name);
		return entry ? entry->GetValueString() : "<none>";
	}

	// As `set` would, for a setting that exists.
	void Set(const std::string& name, const std::string& value)
	{
		auto entry = context->GetVariableManager()->FindEntryRaw(name);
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

	// The same name gives the same limiter, and the defaults of the second call are ignored.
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
	// The rows build on one another. The second and third are ignored, so the 5 and 5 of the first
	// stay; in the third the tiny burst also holds back its valid rate of 3, as the two are taken
	// together or not at all.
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
	// Sized before the threads start: each writes its own slot and the vector never moves, so no
	// lock is needed, and the slots are read after every join.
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
