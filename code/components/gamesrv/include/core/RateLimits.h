#pragma once

// Every named limit the server applies, with the key it counts by and its
// default rate (tokens per second) and burst. An operator changes a limit
// at run time through "rateLimiter_<name>_rate" and "rateLimiter_<name>_burst".
// Users name their row here and ask their store for it (LimiterOf), so a
// limit's defaults are written once.

#include "core/RateLimiterStore.h"

#include <memory>
#include <string_view>
#include <vector>

namespace ky
{
enum class RateLimitKey
{
	// A sender's address without its port; cooldown form.
	PeerAddress,
	// A client's net id; plain form, the cost given per consume.
	NetId,
};

struct RateLimit
{
	const char* name;
	RateLimitKey key;
	RateLimiterDefaults defaults;
};

inline constexpr RateLimit kRateLimits[] = {
	{"getinfo", RateLimitKey::PeerAddress, {2.0, 10.0}},
	{"getstatus", RateLimitKey::PeerAddress, {1.0, 5.0}},
	{"rcon", RateLimitKey::PeerAddress, {0.2, 5.0}},
	// Wrong rcon passwords per address: beyond it, that address's wrong
	// passwords are not answered; a right one still is.
	{"rconFailure", RateLimitKey::PeerAddress, {0.05, 3.0}},
	{"http_info", RateLimitKey::PeerAddress, {4.0, 10.0}},
	{"http_players", RateLimitKey::PeerAddress, {4.0, 10.0}},
	{"http_perf", RateLimitKey::PeerAddress, {2.0, 5.0}},
	{"netCommand", RateLimitKey::NetId, {7.0, 14.0}},
	{"netCommandFlood", RateLimitKey::NetId, {25.0, 45.0}},
	{"netCommandSize", RateLimitKey::NetId, {1024.0, 8192.0}},
	{"netEvent", RateLimitKey::NetId, {50.0, 200.0}},
	{"netEventFlood", RateLimitKey::NetId, {75.0, 300.0}},
	{"netEventSize", RateLimitKey::NetId, {131072.0, 393216.0}},
	// Script array writes (msgArrayUpdate), one token each.
	{"arrayUpdate", RateLimitKey::NetId, {75.0, 125.0}},
	// State bag updates from clients, their flood and their bytes.
	{"stateBag", RateLimitKey::NetId, {75.0, 125.0}},
	{"stateBagFlood", RateLimitKey::NetId, {150.0, 175.0}},
	{"stateBagSize", RateLimitKey::NetId, {131072.0, 262144.0}},
};

// The row of a name; a name without a row does not compile where the name
// is a constant.
constexpr const RateLimit& RateLimitNamed(std::string_view name)
{
	for (const RateLimit& row : kRateLimits)
	{
		if (name == row.name)
		{
			return row;
		}
	}
	throw "no such rate limit";
}

template<typename Key, int Cooldown>
KeyedRateLimiter<Key, Cooldown>* LimiterOf(RateLimiterStore<Key, Cooldown>& store, const RateLimit& row)
{
	return store.GetRateLimiter(row.name, row.defaults);
}

using NetIdRateLimiterStore = RateLimiterStore<uint32_t, 0>;

// The two settings of every limit of the table, made at once when a server
// attaches, so that `help` and the reference know each limit before its
// first request makes its limiter; the stores' own settings share them.
inline std::vector<std::unique_ptr<ConVar<float>>> DeclareRateLimitSettings(console::Context* context)
{
	std::vector<std::unique_ptr<ConVar<float>>> settings;
	for (const RateLimit& row : kRateLimits)
	{
		settings.push_back(std::make_unique<ConVar<float>>(context, RateLimitSettingName(row.name, "rate"), ConVar_None,
		                                                   float(row.defaults.rate)));
		settings.push_back(std::make_unique<ConVar<float>>(context, RateLimitSettingName(row.name, "burst"),
		                                                   ConVar_None, float(row.defaults.burst)));
	}
	return settings;
}
}
