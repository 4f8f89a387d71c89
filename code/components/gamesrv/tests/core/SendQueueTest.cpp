/*
 * Checks that the send queue loses, repeats and reorders nothing when several threads push and one
 * thread takes, either one packet at a time or as many as fit. Packets are built in storage from
 * the shared packet pool, pushed, checked by the consumer and then given back to the pool. The
 * consumer owns a packet once it has been taken.
 */
#include "core/GameServerComms.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <thread>
#include <vector>

namespace
{
constexpr int kProducers = 4;
constexpr int kPerProducer = 20000;

// Four producers push while one consumer takes what `take` gives it (into
// room for 7): every record arrives once, each producer's records in the
// order it pushed them.
template<typename Take>
void ExpectEachProducersOrder(Take take)
{
	ky::SendQueue queue;
	std::vector<std::thread> producers;
	for (int p = 0; p < kProducers; ++p)
	{
		producers.emplace_back([&queue, p] {
			for (int i = 0; i < kPerProducer; ++i)
			{
				void* storage = ky::m_packetPool.Allocate();
				// The peer field carries the producer and the channel field its running number,
				// which lets the consumer check order without further bookkeeping.
				queue.Push(new (storage) ky::GameServerPacket(p, i, net::Buffer(), NetPacketType_Reliable));
			}
		});
	}

	std::vector<int> next(kProducers, 0);
	int received = 0;
	std::array<ky::GameServerPacket*, 7> taken;
	while (received < kProducers * kPerProducer)
	{
		const size_t count = take(queue, taken);
		ASSERT_LE(count, taken.size());
		if (count == 0)
		{
			// Zero means that nothing is ready yet, not that the producers are done; the received
			// count ends the loop.
			std::this_thread::yield();
			continue;
		}
		for (ky::GameServerPacket* packet : std::span(taken.data(), count))
		{
			ASSERT_EQ(packet->channel, next[packet->peer]) << "producer " << packet->peer;
			++next[packet->peer];
			++received;
			// The packet was made with placement new, so its destructor is called by hand before
			// the storage returns to the pool.
			packet->~GameServerPacket();
			ky::m_packetPool.Release(packet);
		}
	}
	for (auto& producer : producers)
	{
		producer.join();
	}
	// With all producers joined, no push can still be under way, so both ways of taking must find
	// the queue empty.
	EXPECT_EQ(queue.Pop(), nullptr);
	EXPECT_EQ(queue.PopSome(taken), 0u);
}

TEST(SendQueue, ManyProducersOneConsumerKeepEachProducersOrder)
{
	ExpectEachProducersOrder([](ky::SendQueue& queue, std::span<ky::GameServerPacket*> room) -> size_t {
		ky::GameServerPacket* packet = queue.Pop();
		room[0] = packet;
		// An empty queue gives null, reported as a count of 0, so the null in room[0] is not read.
		return packet ? 1 : 0;
	});
}

TEST(SendQueue, TakenSomeAtATimeTheyKeepEachProducersOrder)
{
	ExpectEachProducersOrder(
	    [](ky::SendQueue& queue, std::span<ky::GameServerPacket*> room) { return queue.PopSome(room); });
}

// What is queued comes out whole in as many takes as the room asks, the
// last one short, and then none.
TEST(SendQueue, SomeAtATimeTakesUpToTheRoomInQueueOrder)
{
	ky::SendQueue queue;
	for (int i = 0; i < 10; ++i)
	{
		void* storage = ky::m_packetPool.Allocate();
		queue.Push(new (storage) ky::GameServerPacket(1, i, net::Buffer(), NetPacketType_Unreliable));
	}
	std::array<ky::GameServerPacket*, 4> room;
	std::vector<int> order;
	std::vector<size_t> counts;
	while (const size_t count = queue.PopSome(room))
	{
		counts.push_back(count);
		for (ky::GameServerPacket* packet : std::span(room.data(), count))
		{
			order.push_back(packet->channel);
			packet->~GameServerPacket();
			ky::m_packetPool.Release(packet);
		}
	}
	EXPECT_EQ(counts, (std::vector<size_t>{4, 4, 2}));
	EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
	EXPECT_EQ(queue.Pop(), nullptr);
}
}
