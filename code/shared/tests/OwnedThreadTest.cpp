/*
 * Runs OwnedThread and QueuedWriter on real threads to check how they stop: promptly, from inside
 * the thread, in a forked child, and with posts still arriving. Where a case could hang, it
 * measures the time against kPrompt or polls up to that deadline. Results that a thread leaves
 * behind are read after Stop or a join, or through atomics.
 */
#include "OwnedThread.h"
#include "QueuedWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far longer than any stop may take, however loaded the machine.
constexpr auto kPrompt = 5s;

// The stop may come before or during the sleep, and both must report true. Stop joins, so woke is
// final when it is read.
TEST(OwnedThread, StopWakesASleepAtOnce)
{
	std::atomic<bool> woke{false};
	ky::OwnedThread thread([&](std::stop_token stop) { woke = ky::SleepForStopped(stop, 1h); });
	auto before = Clock::now();
	thread.Stop();
	EXPECT_LT(Clock::now() - before, kPrompt);
	EXPECT_TRUE(woke);
	EXPECT_FALSE(thread.Running());
}

TEST(OwnedThread, SleepWithoutStopEndsAtItsDeadline)
{
	// Starts as true, so the false checked below can only come from SleepForStopped.
	std::atomic<bool> stopped{true};
	std::atomic<bool> done{false};
	ky::OwnedThread thread([&](std::stop_token stop) {
		stopped = ky::SleepForStopped(stop, 1ms);
		done = true;
	});
	// The body returns by itself, before anyone asks it to stop.
	auto deadline = Clock::now() + kPrompt;
	// Wait here rather than leave the scope, since the destructor would ask for the stop this case
	// must do without.
	while (!done && Clock::now() < deadline)
	{
		std::this_thread::sleep_for(1ms);
	}
	EXPECT_TRUE(done);
	EXPECT_FALSE(stopped);
}

TEST(OwnedThread, StopCallbackWakesAReaderBlockedOnAPipe)
{
	// The pipe and the flag are declared outside the inner scope because the thread uses them
	// until it is joined.
	int ends[2];
	ASSERT_EQ(pipe(ends), 0);
	std::atomic<bool> ended{false};
	{
		ky::OwnedThread reader([&](std::stop_token stop) {
			// A blocked read knows nothing of the stop token, so the callback sends it a byte. The
			// byte stays in the pipe, so a stop that comes just before the read is not missed.
			std::stop_callback wake(stop, [&] { (void)!write(ends[1], "x", 1); });
			char byte;
			(void)!read(ends[0], &byte, 1);
			ended = true;
		});
		// Leaving the scope stops and joins it.
	}
	EXPECT_TRUE(ended);
	close(ends[0]);
	close(ends[1]);
}

TEST(OwnedThread, AStopFromTheThreadItselfLetsItGo)
{
	std::atomic<bool> done{false};
	auto* thread = new ky::OwnedThread();
	thread->Start([&, thread](std::stop_token) {
		// The destructor runs on the thread it owns, where a join would wait for itself. The write
		// to done afterwards shows that the body and its captures outlive the object.
		delete thread;
		done = true;
	});
	auto deadline = Clock::now() + kPrompt;
	while (!done && Clock::now() < deadline)
	{
		std::this_thread::sleep_for(1ms);
	}
	EXPECT_TRUE(done);
}

TEST(OwnedThread, AForkedChildEndsWithoutWaitingForItsParentsThread)
{
	ky::OwnedThread sleeper([](std::stop_token stop) { ky::SleepForStopped(stop, 1h); });
	pid_t child = fork();
	if (child == 0)
	{
		// The child has no such thread: a join would wait forever.
		sleeper.Stop();
		// _exit keeps the child from running the parent's exit handlers and the remaining tests.
		_exit(0);
	}
	ASSERT_GT(child, 0);
	// If the child never ends, the -1 stays and does not count as a normal exit.
	int status = -1;
	auto deadline = Clock::now() + kPrompt;
	while (waitpid(child, &status, WNOHANG) == 0 && Clock::now() < deadline)
	{
		std::this_thread::sleep_for(1ms);
	}
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(QueuedWriter, WritesEveryItemPostedBeforeStopInOrder)
{
	std::vector<int> written;
	ky::QueuedWriter<int> writer([&](int& item) {
		// A slow sink, so that most items are still queued at the stop.
		std::this_thread::sleep_for(100us);
		written.push_back(item);
	});
	for (int i = 0; i < 500; ++i)
	{
		writer.Post(i);
	}
	writer.Stop();
	// The vector needs no lock: Stop has joined the only thread that wrote to it.
	ASSERT_EQ(written.size(), 500u);
	for (int i = 0; i < 500; ++i)
	{
		EXPECT_EQ(written[i], i);
	}
	EXPECT_EQ(writer.Pending(), 0u);
}

TEST(QueuedWriter, ItemsPostedAfterStopAreWrittenByTheirPoster)
{
	std::vector<std::string> written;
	std::thread::id writingThread;
	ky::QueuedWriter<std::string> writer([&](std::string& item) {
		written.push_back(item);
		writingThread = std::this_thread::get_id();
	});
	writer.Stop();
	// The thread is gone, so Post drains the queue itself and the item is written by the time it
	// returns.
	writer.Post("late");
	ASSERT_EQ(written, std::vector<std::string>{"late"});
	EXPECT_EQ(writingThread, std::this_thread::get_id());
}

TEST(QueuedWriter, NothingIsLostWhilePostersRaceTheStop)
{
	std::atomic<int> writes{0};
	std::atomic<bool> overlapping{false};
	std::atomic<int> inside{0};
	ky::QueuedWriter<int> writer([&](int&) {
		// fetch_add returns the count before it, so anything but 0 means another write is still
		// running.
		if (inside.fetch_add(1) != 0)
		{
			overlapping = true;
		}
		++writes;
		inside.fetch_sub(1);
	});
	constexpr int kPosters = 4;
	constexpr int kEach = 2000;
	std::vector<std::thread> posters;
	for (int p = 0; p < kPosters; ++p)
	{
		posters.emplace_back([&] {
			for (int i = 0; i < kEach; ++i)
			{
				writer.Post(i);
			}
		});
	}
	// Stops while posters may still be posting, so items can be written by the thread or by a
	// poster. The total is final only after the joins below.
	writer.Stop();
	for (auto& poster : posters)
	{
		poster.join();
	}
	EXPECT_EQ(writes, kPosters * kEach);
	EXPECT_FALSE(overlapping);
}

// Nothing is posted, so the stop request alone has to end the wait on the empty queue.
TEST(QueuedWriter, StopReturnsPromptlyWhileTheWriterWaits)
{
	ky::QueuedWriter<int> writer([](int&) {});
	auto before = Clock::now();
	writer.Stop();
	EXPECT_LT(Clock::now() - before, kPrompt);
}

TEST(QueuedWriter, TheIdleHookRunsAfterEachBatchOnTheWriter)
{
	std::atomic<int> idle{0};
	std::atomic<int> written{0};
	// The hook stores the count so far, not its number of calls: the two items may form one batch
	// or two, and either way the last call sees 2.
	ky::QueuedWriter<int> writer([&](int&) { ++written; }, {}, [&] { idle = written.load(); });
	writer.Post(1);
	writer.Post(2);
	writer.Stop();
	// The last batch was flushed after its last item.
	EXPECT_EQ(idle, 2);
}
}
