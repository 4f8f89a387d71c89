#pragma once

// The host election's tally: votes per candidate, one per voting client
// until the next election, so a single client cannot elect a host alone.
// svNetwork only.

#include "KyExport.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <set>

namespace ky
{
class KY_EXPORT HostVotes
{
public:
	static int Needed(size_t routedClients)
	{
		return std::max(1, static_cast<int>(std::ceil(static_cast<double>(routedClients) * 0.6)));
	}

	// The candidate's votes after this one; a voter's second vote counts
	// nothing.
	int Vote(uint32_t voter, uint32_t candidate)
	{
		if (m_voters.insert(voter).second)
		{
			++m_votes[candidate];
		}
		return m_votes[candidate];
	}

	void Clear()
	{
		m_votes.clear();
		m_voters.clear();
	}

private:
	std::map<uint32_t, int> m_votes;
	std::set<uint32_t> m_voters;
};
}
