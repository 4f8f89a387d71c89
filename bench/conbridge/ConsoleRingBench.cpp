// The console ring's producer, MirrorConsoleLine, for a 100-byte line with
// no consumer waiting, against its peer: the same two bounded copies into a
// process-local ring under a plain std::mutex (what any in-process ring
// costs). Then lines per second from two producer processes through the
// shared ring into one draining console thread, and how many were lost:
// the in-process peer of the leg through the bridge to a Node client
// (lines_to_node_client.py, which runs this program first and then again as
// the producers of that leg: `conbridge_ring_bench produce <index>`).
// Target: the producer at most 1 µs median; at least 50,000 lines a second,
// none lost while the ring has room.
//
// The ring's objects are machine-wide: the benchmark re-runs itself in a
// private user and mount namespace with a /dev/shm of its own, unless it
// already runs in one.

#include "RingLayout.h"
#include "SharedRing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kBatches = 101;
constexpr int kCallsPerBatch = 2000;
constexpr int kLinesPerProducer = 200'000;

template<typename Call>
double MedianNsPerCall(Call call)
{
	std::vector<double> batches;
	for (int batch = 0; batch < kBatches; ++batch)
	{
		auto start = Clock::now();
		for (int i = 0; i < kCallsPerBatch; ++i)
		{
			call();
		}
		batches.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCallsPerBatch);
	}
	std::ranges::nth_element(batches, batches.begin() + kBatches / 2);
	return batches[kBatches / 2];
}

// One producer process's lines, paced only as far as "while the ring has
// room" asks: no more than half the ring unread.
void ProduceLines(int producer)
{
	const std::string text = "producer " + std::to_string(producer) + " " + std::string(80, 'x');
	for (int i = 0; i < kLinesPerProducer; ++i)
	{
		while (conbridge::UnreadRingLines() > conbridge::kRingSlots / 2)
		{
			usleep(20);
		}
		conbridge::MirrorConsoleLine("bench2", text.c_str());
	}
}

bool InPrivateShm(char** argv)
{
	if (std::getenv("CONBRIDGE_BENCH_NAMESPACE"))
	{
		return true;
	}
	setenv("CONBRIDGE_BENCH_NAMESPACE", "1", 1);
	execlp("unshare", "unshare", "-rm", "sh", "-c", "mount -t tmpfs tmpfs /dev/shm && exec \"$0\"", argv[0], nullptr);
	std::perror("unshare");
	return false;
}
}

int main(int argc, char** argv)
{
	if (!InPrivateShm(argv))
	{
		return 1;
	}
	if (argc == 3 && std::string_view(argv[1]) == "produce")
	{
		ProduceLines(std::atoi(argv[2]));
		return 0;
	}
	const std::string line(100, 'l');

	auto local = std::make_unique<conbridge::ConsoleData>();
	std::mutex localMutex;
	double peer = MedianNsPerCall([&] {
		std::lock_guard lock(localMutex);
		conbridge::WriteRingLine(*local, "bench", line.c_str());
	});
	double producer = MedianNsPerCall([&] { conbridge::MirrorConsoleLine("bench", line.c_str()); });

	std::printf("| %-40s | %10s | %10s | %6s |\n", "MirrorConsoleLine, 100-byte line", "ring", "peer", "ratio");
	std::printf("| %-40s | %8.0fns | %8.0fns | %6.2f |\n", "median per line, no consumer", producer, peer,
	            producer / peer);

	// Owner of the ring: drains into a counter.
	conbridge::ClaimRingOwnership();
	std::atomic<long> received{0};
	conbridge::StartConsoleThread([&](std::string_view channel, std::string_view) {
		if (channel == "bench2")
		{
			received.fetch_add(1, std::memory_order_relaxed);
		}
	});
	auto start = Clock::now();
	std::vector<pid_t> children;
	for (int producer = 0; producer < 2; ++producer)
	{
		pid_t child = fork();
		if (child == 0)
		{
			ProduceLines(producer);
			_exit(0);
		}
		children.push_back(child);
	}
	for (pid_t child : children)
	{
		waitpid(child, nullptr, 0);
	}
	const long expected = 2L * kLinesPerProducer;
	const auto deadline = Clock::now() + std::chrono::seconds(10);
	while (received.load() < expected && Clock::now() < deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	double seconds = std::chrono::duration<double>(Clock::now() - start).count();
	std::printf("| %-40s | %10.0f | %10s | %6s |\n", "lines/s, 2 producers -> in-process sink", expected / seconds, "50000",
	            "");
	std::printf("| %-40s | %10ld | %10s | %6s |\n", "lines lost, in-process sink", expected - received.load(), "0", "");
	return 0;
}
