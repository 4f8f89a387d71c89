// The game server core's hot paths against named peers, side by side in one
// run:
//   - pool allocate and release of packet records on one thread, and
//     released by another thread, against glibc malloc/free and mimalloc,
//     with the heap calls the pool makes once it has grown (counted);
//   - GameServer::QueuePacket from four threads, drained on svNetwork into a
//     counting backend: records per second and heap calls while sending;
//   - post-to-run latency of a callback posted to svNetwork, against the
//     loop registry's own EnqueueCallback on a loop of its own.

#include "HeapCounter.h"

#include "BareInstance.h"
#include "core/GameServer.h"
#include "core/GameServerComms.h"
#include "core/ServerPerfComponent.h"
#include "UvLoopManager.h"

#include "console/ConsoleContext.h"

#include <fmt/format.h>
#include <mimalloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr size_t kRecordSize = sizeof(ky::GameServerPacket);
constexpr int kBatch = 64;

struct Allocator
{
	const char* name;
	void* (*allocate)();
	void (*release)(void*);
};

const std::array<Allocator, 3> kAllocators{{
	{"object pool", [] { return ky::m_packetPool.Allocate(); }, [](void* p) { ky::m_packetPool.Release(p); }},
	{"glibc malloc", [] { return std::malloc(kRecordSize); }, [](void* p) { std::free(p); }},
	{"mimalloc", [] { return mi_malloc(kRecordSize); }, [](void* p) { mi_free(p); }},
}};

double NsPerOp(Clock::duration elapsed, uint64_t ops)
{
	return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(ops);
}

// Allocate a batch, release it, again and again: ns per allocate+release.
double OneThread(const Allocator& allocator, int rounds)
{
	std::array<void*, kBatch> live;
	auto start = Clock::now();
	for (int r = 0; r < rounds; ++r)
	{
		for (auto& slot : live)
		{
			slot = allocator.allocate();
			*static_cast<volatile char*>(slot) = 1;
		}
		for (void* slot : live)
		{
			allocator.release(slot);
		}
	}
	return NsPerOp(Clock::now() - start, uint64_t(rounds) * kBatch);
}

// One thread allocates and hands each record over a ring to a second thread,
// which releases it: ns per record. Heap calls are counted only while both
// threads run the loop, not while the second thread starts or ends.
double CrossThread(const Allocator& allocator, int records, uint64_t* heapCalls = nullptr)
{
	constexpr size_t kRing = 1024;
	// One slot per cache line, so only the records' own lines move.
	struct alignas(64) Slot
	{
		std::atomic<void*> record{nullptr};
	};
	std::vector<Slot> ring(kRing);
	std::atomic<bool> started{false};
	std::atomic<bool> released{false};
	std::atomic<bool> mayEnd{false};
	std::thread consumer([&] {
		// The thread's own first use of the allocator is not the steady state.
		allocator.release(allocator.allocate());
		started = true;
		for (int i = 0; i < records; ++i)
		{
			auto& slot = ring[i % kRing].record;
			void* record;
			while (!(record = slot.exchange(nullptr, std::memory_order_acquire)))
			{
			}
			allocator.release(record);
		}
		released = true;
		while (!mayEnd)
		{
		}
	});
	while (!started)
	{
	}
	uint64_t before = bench::g_heapCalls.load();
	bench::g_countHeapCalls = heapCalls != nullptr;
	auto start = Clock::now();
	for (int i = 0; i < records; ++i)
	{
		void* record = allocator.allocate();
		auto& slot = ring[i % kRing].record;
		while (slot.load(std::memory_order_relaxed))
		{
		}
		slot.store(record, std::memory_order_release);
	}
	while (!released)
	{
	}
	auto elapsed = Clock::now() - start;
	bench::g_countHeapCalls = false;
	if (heapCalls)
	{
		*heapCalls = bench::g_heapCalls.load() - before;
	}
	mayEnd = true;
	consumer.join();
	return NsPerOp(elapsed, uint64_t(records));
}

using ky::test::BareInstance;

class CountingBackend final : public ky::GameServerDevUved
{
public:
	void Process() override {}
	void GetPeer(int32_t, ky::NetPeerStorage&) override {}
	void ResetPeer(int32_t) override {}
	void SendPacket(int32_t, int32_t, const net::Buffer&, NetPacketType) override
	{
		sent.fetch_add(1, std::memory_order_relaxed);
	}

	std::atomic<uint64_t> sent{0};
};

template<typename Post>
std::pair<double, double> Latency(Post post, int samples)
{
	std::vector<double> micros;
	micros.reserve(samples);
	std::atomic<int64_t> ranAt{0};
	for (int i = 0; i < samples; ++i)
	{
		ranAt = 0;
		auto posted = Clock::now();
		post([&ranAt] { ranAt = Clock::now().time_since_epoch().count(); });
		int64_t ran;
		while (!(ran = ranAt.load()))
		{
		}
		micros.push_back(std::chrono::duration<double, std::micro>(Clock::duration(ran) - posted.time_since_epoch())
		                     .count());
	}
	std::sort(micros.begin(), micros.end());
	return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}
}

int main()
{
	constexpr int kRounds = 40000;
	constexpr int kRecords = 2000000;

	std::printf("%-34s %14s %14s %14s\n", fmt::format("packet record, {} bytes", kRecordSize).c_str(), "object pool",
	            "glibc malloc", "mimalloc");
	// Interleaved rounds, the best of each: the machine is shared.
	constexpr int kTrials = 5;
	std::array<double, 3> one{1e9, 1e9, 1e9};
	std::array<double, 3> cross{1e9, 1e9, 1e9};
	for (const Allocator& allocator : kAllocators)
	{
		OneThread(allocator, 1000);
		CrossThread(allocator, 100000);
	}
	for (int trial = 0; trial < kTrials; ++trial)
	{
		for (size_t i = 0; i < kAllocators.size(); ++i)
		{
			one[i] = std::min(one[i], OneThread(kAllocators[i], kRounds));
			cross[i] = std::min(cross[i], CrossThread(kAllocators[i], kRecords / kTrials));
		}
	}
	std::printf("%-34s %11.1f ns %11.1f ns %11.1f ns\n", "allocate+release, one thread", one[0], one[1], one[2]);
	std::printf("%-34s %11.1f ns %11.1f ns %11.1f ns\n", "released by another thread", cross[0], cross[1], cross[2]);
	std::printf("pool speed vs glibc: %.2fx one thread, %.2fx cross-thread (target >= 1.0x)\n", one[1] / one[0],
	            cross[1] / cross[0]);
	std::printf("pool speed vs mimalloc: %.2fx one thread, %.2fx cross-thread\n", one[2] / one[0], cross[2] / cross[0]);

	uint64_t oneThreadHeapCalls = bench::CountHeapCalls([] { OneThread(kAllocators[0], 10000); });
	uint64_t crossThreadHeapCalls = 0;
	CrossThread(kAllocators[0], 200000, &crossThreadHeapCalls);
	std::printf("heap calls of the grown pool: %llu over %d records on one thread, %llu over 200000 released by "
	            "another (target 0)\n",
	            static_cast<unsigned long long>(oneThreadHeapCalls), 10000 * kBatch,
	            static_cast<unsigned long long>(crossThreadHeapCalls));

	// A game server on a bare instance, sending into a counting backend.
	auto* instance = new BareInstance();
	instance->AddRef();
	auto server = MakeRef<ky::GameServer>();
	instance->SetComponent(server);
	instance->OnConfigurationDone();
	auto backend = fwRefContainer<CountingBackend>(new CountingBackend());
	std::atomic<bool> installed{false};
	gscomms_execute_callback_on_net_thread([&] {
		server->SetNetBackend(backend);
		installed = true;
	});
	while (!installed)
	{
		std::this_thread::yield();
	}

	constexpr int kSenders = 4;
	constexpr int kPerSender = 250000;
	net::Buffer payload;
	payload.Write<uint32_t>(0x7337FD7A);
	payload.Write<uint64_t>(42);
	// Heap calls are counted from when every sender runs until everything was
	// drained, not while the senders start or end.
	auto sendAll = [&](int perSender, uint64_t* heapCalls) {
		uint64_t target = backend->sent.load() + uint64_t(kSenders) * perSender;
		std::atomic<int> ready{0};
		std::atomic<bool> go{false};
		std::atomic<bool> mayEnd{false};
		std::vector<std::thread> senders;
		for (int t = 0; t < kSenders; ++t)
		{
			senders.emplace_back([&, t] {
				ky::m_packetPool.Release(ky::m_packetPool.Allocate());
				++ready;
				while (!go)
				{
				}
				for (int i = 0; i < perSender; ++i)
				{
					server->QueuePacket(2 + t, 0, payload, NetPacketType_Reliable);
				}
				while (!mayEnd)
				{
				}
			});
		}
		while (ready < kSenders)
		{
		}
		uint64_t before = bench::g_heapCalls.load();
		bench::g_countHeapCalls = true;
		auto start = Clock::now();
		go = true;
		while (backend->sent.load() < target)
		{
		}
		auto elapsed = Clock::now() - start;
		bench::g_countHeapCalls = false;
		*heapCalls = bench::g_heapCalls.load() - before;
		mayEnd = true;
		for (auto& sender : senders)
		{
			sender.join();
		}
		return std::chrono::duration<double>(elapsed).count();
	};
	uint64_t sendHeapCalls = 0;
	sendAll(50000, &sendHeapCalls);
	double seconds = sendAll(kPerSender, &sendHeapCalls);
	std::printf("GameServer::QueuePacket, %d threads, drained on svNetwork: %.2f M records/s, heap calls %llu "
	            "(target 0)\n",
	            kSenders, kSenders * kPerSender / seconds / 1e6, static_cast<unsigned long long>(sendHeapCalls));

	auto peer = Instance<net::UvLoopManager>::Get()->GetOrCreate("benchPeer");
	constexpr int kSamples = 20000;
	Latency([](auto&& f) { gscomms_execute_callback_on_net_thread(f); }, 1000);
	auto [p50, p99] = Latency([](auto&& f) { gscomms_execute_callback_on_net_thread(f); }, kSamples);
	auto [peer50, peer99] = Latency([&peer](auto&& f) { peer->EnqueueCallback(f); }, kSamples);
	std::printf("post to run on svNetwork: p50 %.1f us, p99 %.1f us; loop registry EnqueueCallback: p50 %.1f us, "
	            "p99 %.1f us\n",
	            p50, p99, peer50, peer99);

	// The loops run until the process ends.
	std::fflush(stdout);
	std::_Exit(0);
}
