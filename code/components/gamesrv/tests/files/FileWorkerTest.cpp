#include "files/FileWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

using ky::files::FileWorker;

TEST(FileWorker, RunsJobsInTheOrderPosted)
{
	std::vector<int> order;
	std::promise<void> done;
	{
		FileWorker worker;
		for (int i = 0; i < 50; ++i)
		{
			worker.Post([&order, i] { order.push_back(i); });
		}
		worker.Post([&done] { done.set_value(); });
		ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
	}
	ASSERT_EQ(order.size(), 50u);
	for (int i = 0; i < 50; ++i)
	{
		EXPECT_EQ(order[i], i);
	}
}

TEST(FileWorker, AJobMayDestroyItsWorkerAndTheThreadEndsWithoutItsState)
{
	// The component that owns the worker may lose its last reference inside
	// a job; under the address sanitizer a thread that went back to the
	// freed worker's queue would be reported here.
	std::promise<void> destroyed;
	auto* worker = new FileWorker;
	worker->Post([worker, &destroyed] {
		delete worker;
		destroyed.set_value();
	});
	worker->Post([] { ADD_FAILURE() << "a job posted before the worker went ran after it"; });
	ASSERT_EQ(destroyed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
	// Give the detached thread its turn to end (it touches only its own state).
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(FileWorker, DestroyedElsewhereItWaitsForTheRunningJobAndDropsTheRest)
{
	std::promise<void> started;
	std::promise<void> release;
	bool finished = false;
	bool ranLater = false;
	std::thread releaser;
	{
		FileWorker worker;
		worker.Post([&] {
			started.set_value();
			release.get_future().wait();
			finished = true;
		});
		worker.Post([&] { ranLater = true; });
		started.get_future().wait();
		releaser = std::thread([&] {
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
			release.set_value();
		});
	}
	releaser.join();
	EXPECT_TRUE(finished);
	EXPECT_FALSE(ranLater);
}
