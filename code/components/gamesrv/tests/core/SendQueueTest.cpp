#include "core/GameServerComms.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Four producers push while one consumer pops: every record arrives once,
// each producer's records in the order it pushed them.
TEST(SendQueue, ManyProducersOneConsumerKeepEachProducersOrder)
{
	constexpr int kProducers = 4;
	constexpr int kPerProducer = 20000;
	ky::SendQueue queue;
	std::vector<std::thread> producers;
	for (int p = 0; p < kProducers; ++p)
	{
		producers.emplace_back([&queue, p] {
			for (int i = 0; i < kPerProducer; ++i)
			{
				void* storage = ky::m_packetPool.Allocate();
				queue.Push(new (storage) ky::GameServerPacket(p, i, net::Buffer(), NetPacketType_Reliable));
			}
		});
	}

	std::vector<int> next(kProducers, 0);
	int received = 0;
	while (received < kProducers * kPerProducer)
	{
		ky::GameServerPacket* packet = queue.Pop();
		if (!packet)
		{
			std::this_thread::yield();
			continue;
		}
		ASSERT_EQ(packet->channel, next[packet->peer]) << "producer " << packet->peer;
		++next[packet->peer];
		++received;
		packet->~GameServerPacket();
		ky::m_packetPool.Release(packet);
	}
	for (auto& producer : producers)
	{
		producer.join();
	}
	EXPECT_EQ(queue.Pop(), nullptr);
}
}
