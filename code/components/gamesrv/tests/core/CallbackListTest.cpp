#include "core/CallbackList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
TEST(CallbackList, OwnerRunsAtOnceUnlessForced)
{
	ky::CallbackList list(true);
	std::vector<int> ran;
	list.Add([&] { ran.push_back(1); });
	EXPECT_EQ(ran, std::vector<int>{1});

	list.Add([&] { ran.push_back(2); }, true);
	EXPECT_EQ(ran, std::vector<int>{1});
	list.Run();
	EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(CallbackList, OtherThreadsQueueUntilTheOwnerRuns)
{
	ky::CallbackList list(true);
	std::vector<int> ran;
	std::thread([&] { list.Add([&] { ran.push_back(1); }); }).join();
	EXPECT_TRUE(ran.empty());
	list.Run();
	EXPECT_EQ(ran, std::vector<int>{1});
}

// A list nobody owns yet only queues; the thread that adopts it runs what
// waited, in each producer's order, and owns it from then on.
TEST(CallbackList, AdoptingThreadDrainsWhatWaitedInOrder)
{
	ky::CallbackList list(false);
	std::vector<int> ran;
	for (int i = 0; i < 100; ++i)
	{
		list.Add([&ran, i] { ran.push_back(i); });
	}
	EXPECT_TRUE(ran.empty());

	std::thread::id adopter;
	std::thread([&] {
		adopter = std::this_thread::get_id();
		list.Adopt(nullptr);
		list.Add([&] { ran.push_back(100); });
	}).join();

	ASSERT_EQ(ran.size(), 101u);
	for (int i = 0; i <= 100; ++i)
	{
		EXPECT_EQ(ran[i], i);
	}
	EXPECT_FALSE(list.IsOwnerThread());
}

TEST(CallbackList, CallbacksQueuedWhileRunningRunInTheSameCall)
{
	ky::CallbackList list(true);
	int count = 0;
	std::function<void()> again = [&] {
		if (++count < 5)
		{
			list.Add(std::function<void()>(again), true);
		}
	};
	list.Add(std::function<void()>(again), true);
	list.Run();
	EXPECT_EQ(count, 5);
}

// A quit waits for a loop to run its last work, but a hung loop does not
// hold it: the wait ends at its limit and the work may still run later.
TEST(CallbackList, RunAndWaitRunsAtOnceOnTheOwnerWaitsForTheOwnerElseAndGivesUpAtTheLimit)
{
	ky::CallbackList list(true);
	int ran = 0;
	EXPECT_TRUE(list.RunAndWait([&] { ++ran; }, std::chrono::milliseconds(0)));
	EXPECT_EQ(ran, 1) << "the owner's own call runs at once";

	std::atomic<bool> stop = false;
	std::atomic<bool> waited = false;
	std::thread other([&] {
		waited = list.RunAndWait([&] { ++ran; }, std::chrono::seconds(60));
		stop = true;
	});
	// The owner's loop: bounded, it ends as soon as the waiter was answered.
	for (int turn = 0; turn < 60000 && !stop; ++turn)
	{
		list.Run();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	other.join();
	EXPECT_TRUE(waited);
	EXPECT_EQ(ran, 2);

	bool late = true;
	std::thread([&] {
		late = list.RunAndWait([&] { ++ran; }, std::chrono::milliseconds(20));
	}).join();
	EXPECT_FALSE(late) << "nobody ran the list";
	EXPECT_EQ(ran, 2);
	list.Run();
	EXPECT_EQ(ran, 3) << "what was given up on still runs when the loop comes back";
}
}
