/*
 * Queues listen outcomes from the accept loop under a mutex until the configuration thread prints
 * them and counts the successes.
 */
#include "ListenReports.h"

#include "console/CommandSource.h"
#include "console/Console.h"

#include <uv.h>

namespace ky
{
void ListenReports::Record(const net::PeerAddress& address, int status)
{
	std::lock_guard lock(m_mutex);
	m_recorded.push_back({address.ToString(), status});
}

void ListenReports::PrintRecorded()
{
	std::vector<Outcome> outcomes;
	{
		std::lock_guard lock(m_mutex);
		// Swapping empties the queue, so each outcome prints once, and the accept loop never waits
		// for console output.
		outcomes.swap(m_recorded);
	}
	for (const Outcome& outcome : outcomes)
	{
		if (outcome.status == 0)
		{
			++m_listening;
			console::Printf("servernet", "Listening on TCP %s.\n", outcome.address);
		}
		else
		{
			console::ConfigurationError("servernet", "Could not listen on TCP %s: %s (%s).\n", outcome.address,
			                            uv_strerror(outcome.status), uv_err_name(outcome.status));
		}
	}
}
}
