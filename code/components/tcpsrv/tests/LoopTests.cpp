/*
 * Checks named libuv loops through the process-wide manager: who shares a holder, which thread its
 * callbacks run on and when that thread ends. Threads are observed from outside, by their names
 * and system calls under /proc/self/task. Loops can outlive the test that made them, so each test
 * uses loop names of its own and compares thread totals with a count taken at its start.
 */
#include "UvLoopManager.h"

#include "TestSockets.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <vector>

namespace
{
net::UvLoopManager& Manager()
{
	return *Instance<net::UvLoopManager>::Get();
}

// A multiset, since threads may share a name and the tests count both names and totals. A thread
// that ends before its comm file is opened still counts, under an empty name.
std::multiset<std::string> ThreadNames()
{
	std::multiset<std::string> names;
	DIR* dir = opendir("/proc/self/task");
	while (dirent* entry = readdir(dir))
	{
		if (entry->d_name[0] == '.')
		{
			continue;
		}
		std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
		std::string name;
		std::getline(comm, name);
		names.insert(name);
	}
	closedir(dir);
	return names;
}

// True while the thread is blocked in futex(2), as in a thread join.
bool WaitsOnAFutex(pid_t thread)
{
	std::ifstream syscall("/proc/self/task/" + std::to_string(thread) + "/syscall");
	long number = -1;
	// A running thread's file holds the word "running" instead of a number; the extraction then
	// fails and the result is false.
	syscall >> number;
	return number == SYS_futex;
}

// Runs work on the loop's thread and waits for its value. Call it from another thread, or the loop
// would wait for itself. The callback refers to locals here, and get() keeps them alive until the
// value is set, even after the five-second check has failed.
template<typename T>
T RunOn(const fwRefContainer<net::UvLoopHolder>& loop, std::function<T()> work)
{
	std::promise<T> result;
	loop->EnqueueCallback([&] { result.set_value(work()); });
	auto future = result.get_future();
	EXPECT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
	return future.get();
}

TEST(UvLoopManager, SameNameGivesOneHolderAndOneNamedThread)
{
	auto first = Manager().GetOrCreate("loopA");
	auto second = Manager().GetOrCreate("loopA");
	auto other = Manager().GetOrCreate("loopB");
	EXPECT_EQ(first.GetRef(), second.GetRef());
	EXPECT_NE(first.GetRef(), other.GetRef());

	ASSERT_TRUE(testnet::WaitUntil([] { return ThreadNames().count("UV loop: loopB") == 1; }));
	ASSERT_TRUE(testnet::WaitUntil([] { return ThreadNames().count("UV loop: loopA") == 1; }));
	EXPECT_EQ(first->GetLoopName(), "loopA");
	EXPECT_EQ(first->GetLoop(), first->Get()->Raw());
	// Code that is given only the uv_loop_t can reach the holder through data.
	EXPECT_EQ(first->GetLoop()->data, first.GetRef());
}

TEST(UvLoopManager, GetOfUnknownNameCreatesNothing)
{
	size_t threadsBefore = ThreadNames().size();
	EXPECT_FALSE(Manager().Get("never-made"));
	EXPECT_FALSE(Manager().Get("never-made"));
	// No loop thread was started, and no empty entry now stands in for the
	// name: creating it afterwards gives a running loop.
	EXPECT_EQ(ThreadNames().size(), threadsBefore);
	auto made = Manager().GetOrCreate("never-made");
	ASSERT_TRUE(made);
	EXPECT_TRUE(RunOn<bool>(made, [&] { return made->IsCurrentThread(); }));
	EXPECT_EQ(ThreadNames().size(), threadsBefore + 1);
	// With the manager's reference gone, made is the last one and the loop's thread ends with this
	// test.
	Manager().Disown("never-made");
}

TEST(UvLoopManager, DisownedHolderLivesOnForItsUsers)
{
	auto old = Manager().GetOrCreate("disowned");
	Manager().Disown("disowned");
	EXPECT_FALSE(Manager().Get("disowned"));

	auto fresh = Manager().GetOrCreate("disowned");
	// The old holder is still referenced, so its address cannot have been reused and different
	// pointers do mean different holders.
	EXPECT_NE(old.GetRef(), fresh.GetRef());
	EXPECT_TRUE(RunOn<bool>(old, [] { return true; }));
	// Disowning a name that was never registered must do no harm.
	Manager().Disown("not-registered");
}

TEST(UvLoopManager, CurrentHolderIsSetOnlyOnLoopThreads)
{
	EXPECT_FALSE(Manager().GetCurrent());
	auto loop = Manager().GetOrCreate("current");
	auto* seen = RunOn<net::UvLoopHolder*>(loop, [] { return Manager().GetCurrent().GetRef(); });
	EXPECT_EQ(seen, loop.GetRef());
	EXPECT_FALSE(loop->IsCurrentThread());
	EXPECT_TRUE(RunOn<bool>(loop, [&] { return loop->IsCurrentThread(); }));
}

TEST(UvLoopManager, ConcurrentCreatesOfOneNameAgree)
{
	size_t threadsBefore = ThreadNames().size();
	std::vector<std::thread> threads;
	std::vector<net::UvLoopHolder*> seen(16);
	for (size_t i = 0; i < seen.size(); ++i)
	{
		// Each thread writes its own slot, and the slots are read only after the joins, so no lock
		// is needed.
		threads.emplace_back([&seen, i] { seen[i] = Manager().GetOrCreate("contended").GetRef(); });
	}
	for (auto& thread : threads)
	{
		thread.join();
	}
	for (auto* holder : seen)
	{
		EXPECT_EQ(holder, seen.front());
	}
	// A loop's thread starts inside GetOrCreate, so once the callers' threads
	// are gone exactly one more thread is left. Linux keeps 15 bytes of a
	// thread name.
	EXPECT_TRUE(testnet::WaitUntil([&] { return ThreadNames().size() == threadsBefore + 1; }))
		<< ThreadNames().size() - threadsBefore << " threads more than before";
	EXPECT_TRUE(testnet::WaitUntil([] { return ThreadNames().count("UV loop: conten") == 1; }));
}

TEST(UvLoopHolder, CallbacksFromOneThreadRunInQueueOrderOnTheLoop)
{
	auto loop = Manager().GetOrCreate("ordered");
	std::mutex mutex;
	std::vector<int> order;
	std::atomic<bool> onLoop{true};
	for (int i = 0; i < 100; ++i)
	{
		loop->EnqueueCallback([&, i] {
			// Only the loop's thread should write this; one callback on a wrong thread leaves it
			// false. It is set before the push, so it is final once 100 entries are seen.
			onLoop = onLoop && loop->IsCurrentThread();
			std::lock_guard lock(mutex);
			order.push_back(i);
		});
	}
	ASSERT_TRUE(testnet::WaitUntil([&] {
		std::lock_guard lock(mutex);
		return order.size() == 100;
	}));
	for (int i = 0; i < 100; ++i)
	{
		EXPECT_EQ(order[i], i);
	}
	EXPECT_TRUE(onLoop);
}

TEST(UvLoopHolder, DestroyingAHolderStopsItsThreadAndDropsQueuedCallbacks)
{
	auto loop = Manager().GetOrCreate("short-lived");
	// Leaves the local reference as the last one, so the reset below destroys the holder.
	Manager().Disown("short-lived");
	ASSERT_TRUE(testnet::WaitUntil([] { return ThreadNames().count("UV loop: short-") == 1; }));

	// Hold the loop busy so the callbacks after it are still queued when the
	// holder goes.
	std::promise<void> release;
	// A shared_future can be copied, and so can the callback that captures it.
	auto gate = release.get_future().share();
	std::atomic<bool> blocked{false};
	std::atomic<int> ran{0};
	loop->EnqueueCallback([gate, &blocked] {
		blocked = true;
		gate.wait();
	});
	ASSERT_TRUE(testnet::WaitUntil([&] { return blocked.load(); }));
	for (int i = 0; i < 10; ++i)
	{
		loop->EnqueueCallback([&ran] { ++ran; });
	}

	std::atomic<pid_t> destroyerId{0};
	// The reset blocks until the loop's thread ends, and that thread waits at the gate, so it
	// needs a thread of its own while this one opens the gate.
	std::thread destroyer([&loop, &destroyerId] {
		destroyerId = gettid();
		loop.reset();
	});
	// The destroyer marks the holder as ending before it joins the loop
	// thread, so once it waits in the join the queued callbacks must stay
	// uncalled.
	ASSERT_TRUE(testnet::WaitUntil([&] { return destroyerId != 0 && WaitsOnAFutex(destroyerId); }));
	// Opened any earlier, the loop could run the ten queued callbacks before the holder is marked
	// as ending, and ran would not stay 0.
	release.set_value();
	destroyer.join();
	// No polling here: the loop's thread was joined inside the reset, which has returned.
	EXPECT_EQ(ThreadNames().count("UV loop: short-"), 0u);
	EXPECT_EQ(ran.load(), 0);
}
}
