// Script arrays through the engine's registered msgArrayUpdate handler and
// the per-client send: who gets an element, ownership, the bounds, buckets,
// and the writers' limiter.

#include "StateTestSupport.h"

#include "NameHash.h"
#include "core/RateLimits.h"

#include <cstring>

namespace
{
// Serves both to find the registered handler and to pick this message out of a client's sends.
constexpr uint32_t kArrayUpdate = ky::HashName("msgArrayUpdate", ky::NameCase::AsWritten);

struct SentElement
{
	uint8_t handler;
	uint16_t owner;
	uint32_t element;
	std::vector<uint8_t> data;
};

// The header takes 15 bytes, of which the first 4 are not looked at here; three bytes of data make
// a packet of 18. The element index is 4 bytes wide here but 2 in a client's write.
std::vector<SentElement> Decode(const std::vector<std::vector<uint8_t>>& packets)
{
	std::vector<SentElement> elements;
	for (const auto& packet : packets)
	{
		if (packet.size() < 15)
		{
			ADD_FAILURE() << "short msgArrayUpdate";
			continue;
		}
		SentElement element{};
		uint32_t length = 0;
		element.handler = packet[4];
		std::memcpy(&element.owner, packet.data() + 5, 2);
		std::memcpy(&element.element, packet.data() + 7, 4);
		std::memcpy(&length, packet.data() + 11, 4);
		EXPECT_EQ(packet.size(), 15 + length);
		element.data.assign(packet.begin() + 15, packet.end());
		elements.push_back(element);
	}
	return elements;
}

class ArrayHandlers : public state_test::EngineCase
{
protected:
	void SetUp() override
	{
		EngineCase::SetUp();
		// Needs the base set-up first, because the client is made from instance.
		c = state_test::MakeClient(*instance, 2, "c");
		ForgetAll();
	}

	void TearDown() override
	{
		c.reset();
		EngineCase::TearDown();
	}

	void ForgetAll()
	{
		for (const auto& client : {a, b, c})
		{
			state_test::ForgetSent(client);
		}
	}

	// A write through the engine, past the limiter.
	void Write(const ky::ClientRef& from, uint8_t handler, uint16_t element, std::vector<uint8_t> data,
	           int declaredLength = -1)
	{
		// Handler, element, length, data, as the handler reads them. A declaredLength below 0
		// stands for the true size; another value lets the message claim more bytes than it holds.
		net::Buffer message;
		message.Write<uint8_t>(handler);
		message.Write<uint16_t>(element);
		message.Write<uint16_t>(uint16_t(declaredLength < 0 ? data.size() : size_t(declaredLength)));
		message.Write(data.data(), data.size());
		message.Seek(0);
		engine->HandleArrayUpdate(from, message);
	}

	// The next tick's sends to the client.
	std::vector<SentElement> Tick(const ky::ClientRef& client)
	{
		// Cleared first, so that the result holds this send alone.
		state_test::ForgetSent(client);
		engine->SendArrayUpdates(client);
		return Decode(state_test::SentTo(client, kArrayUpdate));
	}

	ky::ClientRef c;
};

TEST_F(ArrayHandlers, OthersOfTheBucketGetAWriteOnce)
{
	Write(a, 4, 3, {1, 2, 3});
	EXPECT_TRUE(Tick(a).empty()) << "the writer never gets its own element";
	auto atB = Tick(b);
	ASSERT_EQ(atB.size(), 1u);
	EXPECT_EQ(atB[0].handler, 4);
	EXPECT_EQ(atB[0].owner, uint16_t(a->GetNetId()));
	EXPECT_EQ(atB[0].element, 3u);
	EXPECT_EQ(atB[0].data, (std::vector<uint8_t>{1, 2, 3}));
	EXPECT_TRUE(Tick(b).empty());
	// Delivery is tracked per client: b having received the element does not use it up for c.
	EXPECT_EQ(Tick(c).size(), 1u);
}

TEST_F(ArrayHandlers, HandlerIndicesAndBounds)
{
	struct Case
	{
		uint8_t handler;
		uint16_t element;
		size_t length;
		bool stored;
	};
	// Elements of handler 4 end at 49 and data at 128 bytes; the rows just past each limit must
	// store nothing. The stored rows use different elements, so none overwrites another.
	const Case cases[] = {
		{4, 0, 1, true},    {7, 0, 1, true},    {0, 0, 1, false},    {5, 0, 1, false},  {19, 0, 1, false},
		{20, 0, 1, false},  {255, 0, 1, false}, {4, 49, 1, true},    {4, 50, 1, false}, {7, 1, 128, true},
		{7, 2, 129, false},
	};
	for (const Case& row : cases)
	{
		Write(a, row.handler, row.element, std::vector<uint8_t>(row.length, 9));
		// Drains b after each row, so the count belongs to that row alone.
		auto atB = Tick(b);
		EXPECT_EQ(atB.size(), row.stored ? 1u : 0u)
		    << "handler " << int(row.handler) << " element " << row.element << " length " << row.length;
	}
}

TEST_F(ArrayHandlers, TheNewestDataOnceAndOwnership)
{
	Write(a, 4, 1, {1});
	Write(a, 4, 1, {2, 2});
	auto atB = Tick(b);
	ASSERT_EQ(atB.size(), 1u);
	EXPECT_EQ(atB[0].data, (std::vector<uint8_t>{2, 2}));

	// Takes a's element off c's pending sends, so that the empty tick after b's write can only
	// mean the write was refused.
	EXPECT_EQ(Tick(c).size(), 1u);
	Write(b, 4, 1, {3});
	EXPECT_TRUE(Tick(c).empty()) << "b cannot overwrite a's element";
	engine->RemoveClientFromArrays(a);
	Write(b, 4, 1, {4});
	auto atC = Tick(c);
	ASSERT_EQ(atC.size(), 1u);
	EXPECT_EQ(atC[0].owner, uint16_t(b->GetNetId()));
	EXPECT_EQ(atC[0].data, (std::vector<uint8_t>{4}));
}

TEST_F(ArrayHandlers, EmptyingFreesAndSendsNothing)
{
	Write(a, 7, 0, {5});
	// An empty write gives up the element as well as its data, which is why b may write it next.
	Write(a, 7, 0, {});
	EXPECT_TRUE(Tick(b).empty());
	Write(b, 7, 0, {6});
	EXPECT_EQ(Tick(a).size(), 1u);
	// A message that ends early: the declared length of zero bytes.
	Write(a, 7, 2, {}, 4);
	auto atB = Tick(b);
	ASSERT_EQ(atB.size(), 1u);
	EXPECT_EQ(atB[0].data, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(ArrayHandlers, BucketsAreApart)
{
	engine->SetClientRoutingBucket(c, 3);
	Write(a, 4, 0, {1});
	EXPECT_TRUE(Tick(c).empty());
	// The same handler and element as a's write, without an ownership clash, since each bucket has
	// its own set.
	Write(c, 4, 0, {2});
	EXPECT_EQ(Tick(b).size(), 1u) << "b got a's element, not c's";
	auto atC = Tick(c);
	EXPECT_TRUE(atC.empty());
	EXPECT_EQ(engine->arrayHandlerSets.size(), 2u);
	// The clean-up drops the sets of buckets no client is in.
	engine->RemoveArrayHandlerSetsExcept([](int32_t bucket) { return bucket == 0; });
	// The predicate names the buckets to keep. It decides alone: c is still in bucket 3, and that
	// set goes.
	EXPECT_EQ(engine->arrayHandlerSets.size(), 1u);
}

TEST_F(ArrayHandlers, ALaterClientInAClearedSlot)
{
	Write(a, 4, 0, {1});
	// Drops c's pending mark for a's first write; the client itself stays and stands in for a
	// later one in the slot.
	engine->RemoveClientFromArrays(c);
	EXPECT_TRUE(Tick(c).empty()) << "its slot's marks went with it";
	Write(a, 4, 0, {2});
	EXPECT_EQ(Tick(c).size(), 1u);
}

// The registered handler takes one token per write from "arrayUpdate".
TEST_F(ArrayHandlers, BurstBeyondTheLimiterIsDropped)
{
	const auto* entry = instance->GetComponent<ky::HandlerMapComponent>()->Find(kArrayUpdate);
	ASSERT_NE(entry, nullptr);
	// At 0.02 tokens a second one token takes 50 s to return, so the loop sees the burst alone.
	instance->Run({"set", "rateLimiter_arrayUpdate_rate", "0.02"});
	int stored = 0;
	for (int i = 0; i < 130; ++i)
	{
		net::Buffer message;
		message.Write<uint8_t>(4);
		message.Write<uint16_t>(uint16_t(i % 50));
		message.Write<uint16_t>(1);
		message.Write<uint8_t>(uint8_t(i));
		message.Seek(0);
		entry->second(a, message);
		// Ticks after each write because elements repeat after 50: writes 0 and 50 share an
		// element and would otherwise count once.
		stored += int(Tick(b).size());
	}
	EXPECT_EQ(stored, 125);
}

TEST(ArrayUpdateLimiter, BurstThenRate)
{
	ky::KeyedRateLimiter<uint32_t, 0> limiter(ky::RateLimitNamed("arrayUpdate").defaults.rate,
	                                          ky::RateLimitNamed("arrayUpdate").defaults.burst);
	// Times are passed in as nanoseconds, so the result does not hang on the clock. All 126 calls
	// share one instant, and nothing refills between them.
	const int64_t start = 1'000'000'000'000;
	int passed = 0;
	for (int i = 0; i < 126; ++i)
	{
		passed += limiter.ConsumeAt(1, 1.0, start) ? 1 : 0;
	}
	EXPECT_EQ(passed, 125);
	EXPECT_TRUE(limiter.ConsumeAt(2, 1.0, start)) << "another client has its own bucket";
	// At 75 tokens a second, 13 ms bring back 0.975 of a token, too little, and 13.4 ms bring
	// 1.005. Taking that one leaves almost nothing for the call 0.1 ms later.
	EXPECT_FALSE(limiter.ConsumeAt(1, 1.0, start + 13'000'000));
	EXPECT_TRUE(limiter.ConsumeAt(1, 1.0, start + 13'400'000)) << "one more each 1/75 s";
	EXPECT_FALSE(limiter.ConsumeAt(1, 1.0, start + 13'500'000));
}
}
