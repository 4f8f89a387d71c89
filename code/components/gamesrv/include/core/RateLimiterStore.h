#pragma once

// Named rate limiters, each tied to two settings of one console context,
// "rateLimiter_<name>_rate" and "rateLimiter_<name>_burst", so an operator
// can change any limit while the server runs. Users ask for a limiter by
// name with their defaults, then ask it per request. A limiter lives as
// long as its store; settings reach it only through GetRateLimiter.

#include "core/KeyedRateLimiter.h"
#include "Registry.h"
#include "console/ConVar.h"
#include "console/ConsoleContext.h"
#include "fwRefCountable.h"

#include <fmt/printf.h>
#include <tbb/concurrent_unordered_map.h>

#include <memory>
#include <mutex>
#include <string>

namespace ky
{
// "rateLimiter_<limit>_<part>", part being "rate" or "burst".
inline std::string RateLimitSettingName(const std::string& limit, const char* part)
{
	return fmt::sprintf("rateLimiter_%s_%s", limit, part);
}

struct RateLimiterDefaults
{
	double rate;
	double burst;
};

template<typename Key, int Cooldown>
class RateLimiterStore : public fwRefCountable
{
public:
	using Limiter = KeyedRateLimiter<Key, Cooldown>;

	// The context is not owned: it must outlive the store.
	explicit RateLimiterStore(console::Context* context) : m_context(context) {}

	// Any thread. The first defaults given for a name stay.
	Limiter* GetRateLimiter(const std::string& name, const RateLimiterDefaults& defaults)
	{
		auto it = m_limiters.find(name);
		if (it == m_limiters.end())
		{
			// A limiter made and then discarded would take its settings with
			// it, so only one thread makes limiters.
			std::lock_guard lock(m_createMutex);
			it = m_limiters.find(name);
			if (it == m_limiters.end())
			{
				it = m_limiters.emplace(name, std::make_shared<RateLimiter>(m_context, name, defaults)).first;
			}
		}
		RateLimiter& entry = *it->second;

		double rate = entry.rateVar.GetValue();
		double burst = entry.burstVar.GetValue();
		if (rate > kSmallest && burst > kSmallest &&
		    (rate != entry.limiter.GetRate() || burst != entry.limiter.GetBurst()))
		{
			entry.limiter.Update(rate, burst);
		}
		return &entry.limiter;
	}

private:
	// Settings at or below this are not applied: buckets need rate and
	// burst above 0.
	static constexpr double kSmallest = 0.01;

	struct RateLimiter
	{
		RateLimiter(console::Context* context, const std::string& name, const RateLimiterDefaults& defaults)
		    : rateVar(context, RateLimitSettingName(name, "rate"), ConVar_None, float(defaults.rate)),
		      burstVar(context, RateLimitSettingName(name, "burst"), ConVar_None, float(defaults.burst)),
		      limiter(Usable(rateVar.GetValue(), defaults.rate), Usable(burstVar.GetValue(), defaults.burst))
		{
		}

		// A setting already too small when the limiter is made leaves the
		// default in force until it is changed to a usable value.
		static double Usable(float setting, double fallback) { return setting > kSmallest ? setting : fallback; }

		ConVar<float> rateVar;
		ConVar<float> burstVar;
		Limiter limiter;
	};

	// Lookups need no lock; m_createMutex serialises only the making of new
	// limiters.
	tbb::concurrent_unordered_map<std::string, std::shared_ptr<RateLimiter>> m_limiters;
	std::mutex m_createMutex;
	console::Context* m_context;
};
}

namespace ky
{
using PeerAddressRateLimiterStore = RateLimiterStore<net::PeerAddress, 1>;
}

// Kept by each server instance in its registry under this name.
DECLARE_INSTANCE_TYPE(ky::PeerAddressRateLimiterStore)
