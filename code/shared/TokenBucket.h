#pragma once

// One lock-free token bucket. The state is the single instant at which the
// bucket was (or would have been) empty; the tokens available at time t are
// min((t - zeroTime) * rate, burstSize). A new bucket's zero time is minus
// infinity, so it is full at its first use whatever the clock reads: the
// steady clock starts near 0 at boot, and a zero time of 0 would hand a
// machine booted a minute ago only a minute's worth of tokens. Consume is
// safe for concurrent callers; Reset is not atomic against a concurrent
// Consume, so its users serialise the two.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>

class TokenBucket
{
public:
	// rate (tokens per second) and burstSize must be above 0.
	TokenBucket(double rate, double burstSize, double zeroTime = -std::numeric_limits<double>::infinity())
	    : m_zeroTime(zeroTime), m_rate(rate), m_burstSize(burstSize)
	{
	}

	TokenBucket(const TokenBucket& other)
	    : m_zeroTime(other.m_zeroTime.load()), m_rate(other.m_rate), m_burstSize(other.m_burstSize)
	{
	}

	TokenBucket& operator=(const TokenBucket& other)
	{
		m_zeroTime.store(other.m_zeroTime.load());
		m_rate = other.m_rate;
		m_burstSize = other.m_burstSize;
		return *this;
	}

	// Takes n tokens now if that many are available.
	bool Consume(double n) { return ConsumeAt(n, Now()); }

	bool ConsumeAt(double n, double now)
	{
		double zero = m_zeroTime.load();
		while (now > zero)
		{
			double tokens = std::min((now - zero) * m_rate, m_burstSize);
			if (tokens < n)
			{
				return false;
			}
			if (m_zeroTime.compare_exchange_weak(zero, now - (tokens - n) / m_rate))
			{
				return true;
			}
		}
		return false;
	}

	// Whether n tokens are available now, without taking them.
	bool CanConsumeAt(double n, double now) const
	{
		double zero = m_zeroTime.load();
		return now > zero && std::min((now - zero) * m_rate, m_burstSize) >= n;
	}

	// New parameters; the tokens available now are kept (the next consume
	// caps them at the new burst).
	void Reset(double rate, double burstSize) { ResetAt(rate, burstSize, Now()); }

	void ResetAt(double rate, double burstSize, double now)
	{
		double zero = m_zeroTime.load();
		double available = now > zero ? std::min((now - zero) * m_rate, m_burstSize) : 0.0;
		m_rate = rate;
		m_burstSize = burstSize;
		m_zeroTime.exchange(now - available / rate);
	}

	double GetRate() const { return m_rate; }

	// The steady clock in seconds.
	static double Now()
	{
		auto nanoseconds =
		    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
		return double(nanoseconds.count()) * 1e-9;
	}

private:
	// Alone on its cache line: consumers on several threads hammer it.
	alignas(64) std::atomic<double> m_zeroTime;
	alignas(64) double m_rate;
	double m_burstSize;
};
