#pragma once

// What the server makes of the webstore's answers: when it fetches next,
// and which faults it prints. Each fault is printed once, not at every
// fetch that meets it again:
// - a refused secret (401/403): one error, then a fetch every 10 minutes;
// - the store unreachable, silent or answering 5xx: one warning per
//   outage, then fetches back off from 60 seconds to 10 minutes;
// - any other refused answer (malformed, too large, another status): one
//   error per reason, then a fetch after 60 seconds.
// The first accepted fetch after a fault ends it (and is printed as such).
// A report the store does not accept, whatever the reason (an outage
// too), is printed once per reason and holds back no fetch.
//
// It also counts the fetches by outcome, the one tally of them.
//
// Threads: svMain alone, except the tally, which any thread may read (a
// metrics reader): svMain writes it, as atomics.

#include "KyExport.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace ky
{
enum class StoreOutcome
{
	Accepted,
	RefusedSecret,
	Unreachable,
	Refused,
};
constexpr size_t kStoreOutcomes = 4;
// As the metrics label them, in the order above.
inline constexpr const char* kStoreOutcomeNames[kStoreOutcomes] = {"accepted", "refused_secret", "unreachable",
                                                                   "refused"};

class KY_EXPORT StoreHealth
{
public:
	static constexpr int64_t kRefusedSecretDelayMs = 10 * 60 * 1000;
	static constexpr int64_t kFirstOutageDelayMs = 60 * 1000;
	static constexpr int64_t kLongestOutageDelayMs = 10 * 60 * 1000;
	static constexpr int64_t kRefusedDelayMs = 60 * 1000;

	struct Step
	{
		// Print the fault, or (after an accepted fetch) that it has ended.
		bool print = false;
		int64_t nextFetchInMs = 0;
	};

	// After each fetch, which it counts; an accepted fetch is next asked
	// `acceptedDelayMs` later.
	Step After(StoreOutcome outcome, const std::string& reason, int64_t acceptedDelayMs);

	// The fetches that ended with the outcome since the process started.
	uint64_t Fetches(StoreOutcome outcome) const
	{
		return m_fetches[static_cast<size_t>(outcome)].load(std::memory_order_relaxed);
	}

	// A report the store answered without accepting it: whether to print.
	bool ReportRefused(const std::string& reason);
	void ReportAccepted() { m_reportFault.reset(); }

	// The store's address or secret changed: nothing is known of it.
	void Reset();

private:
	std::optional<std::pair<StoreOutcome, std::string>> m_fault;
	int m_outageFetches = 0;
	std::optional<std::string> m_reportFault;
	std::array<std::atomic<uint64_t>, kStoreOutcomes> m_fetches{};
};
}
