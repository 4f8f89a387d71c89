#pragma once

// One named limit applied to each key on its own: a token bucket per key in
// a bounded cache. The cooldown form (Cooldown = 1) also gives each key a
// flood bucket of 1.5 times the rate and burst; a key that empties both is
// refused for 15 seconds without its buckets being asked.
//
// Keys: a peer address counts without its port (the FNV-1a hash of its
// address bytes), a net id as itself, a text as itself.

#include "core/LruCache.h"
#include "PeerAddress.h"
#include "TokenBucket.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace ky
{
inline uint64_t RateLimiterKey(const net::PeerAddress& address)
{
	uint64_t hash = 14695981039346656037ull;
	auto mix = [&hash](std::string_view bytes) {
		for (unsigned char byte : bytes)
		{
			hash = (hash ^ byte) * 1099511628211ull;
		}
	};
	auto bytes = address.GetHostBytes();
	const auto* data = reinterpret_cast<const char*>(bytes.data());
	switch (address.GetAddressFamily())
	{
		case AF_INET:
			mix(std::string_view(data, 4));
			break;
		case AF_INET6:
			mix(std::string_view(data, 16));
			break;
		default:
			mix(address.GetHost());
			break;
	}
	return hash;
}

inline uint64_t RateLimiterKey(uint32_t id)
{
	return id;
}

inline const std::string& RateLimiterKey(const std::string& text)
{
	return text;
}

template<typename Key, int Cooldown>
class KeyedRateLimiter
{
public:
	static constexpr size_t kCacheSize = 4000;
	static constexpr int64_t kCooldownMs = 15000;

	KeyedRateLimiter(double rate, double burst) : m_rate(rate), m_burst(burst) {}

	// Plain form: takes n tokens from the key's bucket.
	bool Consume(const Key& key, double n)
		requires(Cooldown == 0)
	{
		return ConsumeAt(key, n, NowNs());
	}

	bool ConsumeAt(const Key& key, double n, int64_t nowNs)
		requires(Cooldown == 0)
	{
		std::lock_guard lock(m_mutex);
		return Bucket(RateLimiterKey(key)).ConsumeAt(n, Seconds(nowNs));
	}

	// Cooldown form: one token. *isCooldown becomes true only when the
	// refusal comes from an active cooldown.
	bool Consume(const Key& key, bool* isCooldown = nullptr)
		requires(Cooldown == 1)
	{
		return ConsumeAt(key, NowNs(), isCooldown);
	}

	// The cooldown form at a given steady-clock time in nanoseconds.
	bool ConsumeAt(const Key& key, int64_t nowNs, bool* isCooldown = nullptr)
		requires(Cooldown == 1)
	{
		std::lock_guard lock(m_mutex);
		uint64_t k = RateLimiterKey(key);
		const double now = Seconds(nowNs);
		if (const int64_t* expiry = m_cooldowns.Peek(k))
		{
			if (*expiry * 1'000'000 >= nowNs)
			{
				if (isCooldown)
				{
					*isCooldown = true;
				}
				return false;
			}
			m_cooldowns.Erase(k);
		}
		if (Bucket(k).ConsumeAt(1.0, now))
		{
			return true;
		}
		auto& flood = m_floodBuckets.Fetch(k, [this] { return TokenBucket(m_rate * 1.5, m_burst * 1.5); });
		if (!flood.ConsumeAt(1.0, now))
		{
			m_cooldowns.Insert(k, (nowNs + kCooldownMs * 1'000'000) / 1'000'000);
		}
		return false;
	}

	// New parameters for the key buckets, which keep their tokens; flood
	// buckets keep theirs.
	void Update(double rate, double burst) { UpdateAt(rate, burst, NowNs()); }

	void UpdateAt(double rate, double burst, int64_t nowNs)
	{
		std::lock_guard lock(m_mutex);
		m_rate = rate;
		m_burst = burst;
		const double now = Seconds(nowNs);
		m_buckets.ForEach([rate, burst, now](TokenBucket& bucket) { bucket.ResetAt(rate, burst, now); });
	}

	double GetRate() const { return m_rate; }
	double GetBurst() const { return m_burst; }

	// The steady clock in nanoseconds, the time base of the At forms.
	static int64_t NowNs()
	{
		return std::chrono::duration_cast<std::chrono::nanoseconds>(
		           std::chrono::steady_clock::now().time_since_epoch())
		    .count();
	}

private:
	static double Seconds(int64_t nanoseconds) { return double(nanoseconds) * 1e-9; }

	using CacheKey = std::conditional_t<std::is_same_v<Key, std::string>, std::string, uint64_t>;

	TokenBucket& Bucket(const CacheKey& key)
	{
		return m_buckets.Fetch(key, [this] { return TokenBucket(m_rate, m_burst); });
	}

	// Guards everything below; the rate and burst are also read without it
	// by the store's change check.
	std::mutex m_mutex;
	double m_rate;
	double m_burst;
	LruCache<CacheKey, TokenBucket> m_buckets{kCacheSize};
	LruCache<CacheKey, TokenBucket> m_floodBuckets{kCacheSize};
	LruCache<CacheKey, int64_t> m_cooldowns{kCacheSize};
};
}
