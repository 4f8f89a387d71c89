// The views other threads read of the backend's peers: they answer as a map
// would through any order of connects, changes and disconnects, and a
// reader never misses a peer that stays while svNetwork adds, moves and
// removes others around it.

#include "transport/PeerViews.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace ky
{
namespace
{
PeerViews::View ViewWith(int32_t ping)
{
	return {ping, ping / 2, *net::PeerAddress::FromString("127.0.0.1", 30000 + ping % 1000,
	                                                      net::PeerAddress::LookupType::NumericOnly)};
}
}

TEST(PeerViews, AnswerAsAMapThroughAnyOrderOfChanges)
{
	PeerViews views;
	std::map<int32_t, PeerViews::View> model;
	std::mt19937 random(105);
	// Ids mostly count up, as the backend's do; some come out of order,
	// and growth, moves at the front and at the end all happen.
	int32_t next = 2;
	for (int step = 0; step < 20000; ++step)
	{
		const int kind = int(random() % 10);
		if (kind < 4 || model.empty())
		{
			const int32_t id = kind == 0 ? int32_t(random() % uint32_t(next + 1)) : next++;
			const PeerViews::View view = ViewWith(int32_t(random() % 5000));
			views.Set(id, view);
			model.insert_or_assign(id, view);
		}
		else if (kind < 7)
		{
			auto it = model.begin();
			std::advance(it, random() % model.size());
			const int32_t ping = int32_t(random() % 5000);
			views.SetRoundTrip(it->first, ping, ping + 1);
			it->second.ping = ping;
			it->second.pingVariance = ping + 1;
		}
		else
		{
			// Sometimes an id that has no view.
			int32_t id = int32_t(random() % uint32_t(next + 1));
			if (kind < 9)
			{
				auto it = model.begin();
				std::advance(it, random() % model.size());
				id = it->first;
			}
			views.Erase(id);
			model.erase(id);
		}
		const int32_t probe = int32_t(random() % uint32_t(next + 1));
		auto expected = model.find(probe);
		if (expected == model.end())
		{
			EXPECT_FALSE(views.Ping(probe)) << probe;
			EXPECT_FALSE(views.Address(probe)) << probe;
		}
		else
		{
			EXPECT_EQ(views.Ping(probe), expected->second.ping) << probe;
			EXPECT_EQ(views.PingVariance(probe), expected->second.pingVariance) << probe;
			EXPECT_EQ(views.Address(probe), expected->second.address) << probe;
		}
	}
	for (const auto& [id, view] : model)
	{
		EXPECT_EQ(views.Ping(id), view.ping) << id;
	}
	EXPECT_FALSE(views.Ping(-1));
	EXPECT_FALSE(views.Ping(next + 1));
}

TEST(PeerViews, AReaderNeverMissesAPeerThatStaysWhileOthersComeAndGo)
{
	PeerViews views;
	// Peers that stay, between the ids of those that come and go.
	std::vector<int32_t> staying;
	for (int32_t id = 10; id < 4000; id += 97)
	{
		staying.push_back(id);
		views.Set(id, ViewWith(7));
	}
	std::atomic<bool> done{false};
	std::atomic<int> reading{0};
	std::atomic<int> misses{0};
	std::atomic<int> wrongPings{0};
	std::vector<std::thread> readers;
	for (int reader = 0; reader < 3; ++reader)
	{
		readers.emplace_back([&, reader] {
			size_t at = size_t(reader);
			++reading;
			while (!done.load(std::memory_order_relaxed))
			{
				const int32_t id = staying[at++ % staying.size()];
				const std::optional<int32_t> ping = views.Ping(id);
				if (!ping)
				{
					++misses;
				}
				else if (*ping != 7 && *ping != 8)
				{
					++wrongPings;
				}
			}
		});
	}
	// svNetwork's part: the others connect (some before the staying ones'
	// ids, so entries move), change and leave; the staying ones' round
	// trips change between two values.
	while (reading.load() < 3)
	{
		std::this_thread::yield();
	}
	std::mt19937 random(7);
	std::vector<int32_t> coming;
	for (int step = 0; step < 200000; ++step)
	{
		int32_t id = int32_t(random() % 4000);
		if (id % 97 == 10 % 97)
		{
			++id;
		}
		if (random() % 2 == 0 || coming.empty())
		{
			views.Set(id, ViewWith(1000));
			coming.push_back(id);
		}
		else
		{
			const size_t which = random() % coming.size();
			views.Erase(coming[which]);
			coming.erase(coming.begin() + ptrdiff_t(which));
		}
		const int32_t stayer = staying[random() % staying.size()];
		views.SetRoundTrip(stayer, 7 + int32_t(step % 2), 1);
	}
	done = true;
	for (std::thread& reader : readers)
	{
		reader.join();
	}
	EXPECT_EQ(misses.load(), 0);
	EXPECT_EQ(wrongPings.load(), 0);
}
}
