// The cooldown form's Consume with 4000 live peer-address keys, on one
// thread and on eight sharing the limiter, against its peer: a mutex and a
// plain hash map from the same 64-bit key to a token bucket (the least a
// locked per-key limit costs). Target: at most 200 ns per call on one
// thread.

#include "core/KeyedRateLimiter.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kKeys = 4000;
constexpr int kCalls = 2'000'000;

std::vector<net::PeerAddress> Addresses()
{
	std::vector<net::PeerAddress> addresses;
	for (int i = 0; i < kKeys; ++i)
	{
		addresses.push_back(*net::PeerAddress::FromString(
		    "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) +
		    ":30120"));
	}
	return addresses;
}

struct PlainMapLimiter
{
	std::mutex mutex;
	std::unordered_map<uint64_t, TokenBucket> buckets;

	bool Consume(const net::PeerAddress& address)
	{
		std::lock_guard lock(mutex);
		uint64_t key = ky::RateLimiterKey(address);
		auto it = buckets.find(key);
		if (it == buckets.end())
		{
			it = buckets.emplace(key, TokenBucket(1e9, 1e9)).first;
		}
		return it->second.Consume(1.0);
	}
};

// ns per call over all threads' calls, each thread walking the keys.
template<typename Limiter>
double NsPerCall(Limiter& limiter, const std::vector<net::PeerAddress>& addresses, int threads)
{
	auto run = [&](int offset, int calls) {
		for (int i = 0; i < calls; ++i)
		{
			limiter.Consume(addresses[(i + offset) % kKeys]);
		}
	};
	run(0, kKeys * 2);
	auto start = Clock::now();
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; ++t)
	{
		workers.emplace_back(run, t * 97, kCalls / threads);
	}
	for (auto& worker : workers)
	{
		worker.join();
	}
	return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCalls;
}
}

int main()
{
	auto addresses = Addresses();
	std::printf("%-8s %16s %22s %8s %10s\n", "threads", "cooldown ns", "mutex+hash map ns", "ratio", "<=200 ns");
	bool met = true;
	for (int threads : {1, 8})
	{
		// Rates this high never refuse: every call takes the accepting path.
		ky::KeyedRateLimiter<net::PeerAddress, 1> limiter(1e9, 1e9);
		PlainMapLimiter peer;
		double ours = NsPerCall(limiter, addresses, threads);
		double theirs = NsPerCall(peer, addresses, threads);
		bool ok = threads != 1 || ours <= 200.0;
		met = met && ok;
		std::printf("%-8d %16.1f %22.1f %8.2f %10s\n", threads, ours, theirs, ours / theirs,
		            threads == 1 ? (ok ? "yes" : "NO") : "-");
	}
	return met ? 0 : 1;
}
