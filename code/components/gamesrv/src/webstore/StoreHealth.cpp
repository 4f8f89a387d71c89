#include "webstore/StoreHealth.h"

#include <algorithm>

namespace ky
{
StoreHealth::Step StoreHealth::After(StoreOutcome outcome, const std::string& reason, int64_t acceptedDelayMs)
{
	m_fetches[static_cast<size_t>(outcome)].fetch_add(1, std::memory_order_relaxed);
	Step step;
	switch (outcome)
	{
		case StoreOutcome::Accepted:
			step = {m_fault.has_value(), acceptedDelayMs};
			m_fault.reset();
			m_outageFetches = 0;
			return step;
		case StoreOutcome::Unreachable:
			// One outage whatever each failed fetch's reason.
			step.print = !m_fault || m_fault->first != StoreOutcome::Unreachable;
			step.nextFetchInMs =
			    std::min(kFirstOutageDelayMs << std::min(m_outageFetches, 10), kLongestOutageDelayMs);
			++m_outageFetches;
			break;
		case StoreOutcome::RefusedSecret:
			step = {m_fault != std::pair(outcome, reason), kRefusedSecretDelayMs};
			m_outageFetches = 0;
			break;
		case StoreOutcome::Refused:
			step = {m_fault != std::pair(outcome, reason), kRefusedDelayMs};
			m_outageFetches = 0;
			break;
	}
	m_fault = std::pair(outcome, reason);
	return step;
}

bool StoreHealth::ReportRefused(const std::string& reason)
{
	bool print = m_reportFault != reason;
	m_reportFault = reason;
	return print;
}

void StoreHealth::Reset()
{
	m_fault.reset();
	m_outageFetches = 0;
	m_reportFault.reset();
}
}
