/*
 * Keeps the books of two gates in a row and reports what may be sent and what has expired. Each
 * public change first adjusts the counts and queues, then calls Settle with the resources and
 * hosts whose gates may have moved. Settle drains those gates until nothing more can pass. A place
 * at the resource's gate is held from passing it until the request ends or expires at its host's
 * gate, so it covers both waiting for the host and being sent.
 */
#include "scripting/ScriptHttpQueue.h"

#include <algorithm>

namespace ky
{
ScriptHttpQueue::ScriptHttpQueue(size_t perResource, size_t perHost, Clock::duration maxWait)
    : m_perResource(perResource), m_perHost(perHost), m_maxWait(maxWait)
{
}

void ScriptHttpQueue::Add(Entry entry, Clock::time_point now, Moves& moves)
{
	// Copied first, because the entry is moved away before Settle needs the name.
	std::string resource = entry.resource;
	m_resourceWaiting[resource].push_back(std::move(entry));
	Settle({resource}, {}, now, moves);
}

bool ScriptHttpQueue::Finish(int id, Clock::time_point now, Moves& moves)
{
	auto sending = m_sending.find(id);
	if (sending == m_sending.end())
	{
		return false;
	}
	Sending ended = std::move(sending->second);
	m_sending.erase(sending);
	LeaveResourceGate(ended.resource);
	LeaveHost(ended.host);
	Settle({ended.resource}, {ended.host}, now, moves);
	return true;
}

std::vector<int> ScriptHttpQueue::DropResource(const std::string& resource, Clock::time_point now, Moves& moves)
{
	// The whole count goes at once, so the entries removed below must not leave the resource's
	// gate one by one.
	m_resourceWaiting.erase(resource);
	m_inFlight.erase(resource);
	std::vector<std::string> hosts;
	for (auto waiting = m_hostWaiting.begin(); waiting != m_hostWaiting.end();)
	{
		std::erase_if(waiting->second, [&](const Entry& entry) { return entry.resource == resource; });
		waiting = waiting->second.empty() ? m_hostWaiting.erase(waiting) : std::next(waiting);
	}
	std::vector<int> ids;
	for (auto sending = m_sending.begin(); sending != m_sending.end();)
	{
		if (sending->second.resource != resource)
		{
			++sending;
			continue;
		}
		ids.push_back(sending->first);
		hosts.push_back(sending->second.host);
		LeaveHost(sending->second.host);
		sending = m_sending.erase(sending);
	}
	// A host appears once for each dropped transfer; draining it again is harmless, as Drain stops
	// at a full or empty gate.
	Settle({}, std::move(hosts), now, moves);
	return ids;
}

void ScriptHttpQueue::Expire(Clock::time_point now, Moves& moves)
{
	std::vector<std::string> resources;
	// A resource's gate holds its requests in the order they were made, so
	// the expired ones are in front.
	for (auto& [resource, waiting] : m_resourceWaiting)
	{
		// These never passed the gate and hold no place, so nothing is released and the resource
		// needs no settling for them.
		while (!waiting.empty() && Expired(waiting.front(), now))
		{
			moves.expired.push_back(std::move(waiting.front()));
			waiting.pop_front();
		}
	}
	// A host's gate holds them in the order they passed their resource's.
	for (auto& [host, waiting] : m_hostWaiting)
	{
		// The whole queue is searched, because requests of different resources may have waited
		// unequal times before arriving here, so an expired one can stand behind a younger one.
		for (auto entry = waiting.begin(); entry != waiting.end();)
		{
			if (!Expired(*entry, now))
			{
				++entry;
				continue;
			}
			resources.push_back(entry->resource);
			LeaveResourceGate(entry->resource);
			moves.expired.push_back(std::move(*entry));
			entry = waiting.erase(entry);
		}
	}
	Settle(std::move(resources), {}, now, moves);
}

void ScriptHttpQueue::LeaveResourceGate(const std::string& resource)
{
	// The last place removes the entry, so a missing key means zero, and the lookup keeps the
	// count from going below it.
	if (auto inFlight = m_inFlight.find(resource); inFlight != m_inFlight.end() && --inFlight->second == 0)
	{
		m_inFlight.erase(inFlight);
	}
}

void ScriptHttpQueue::LeaveHost(const std::string& host)
{
	if (auto sending = m_hostSending.find(host); sending != m_hostSending.end() && --sending->second == 0)
	{
		m_hostSending.erase(sending);
	}
}

template<typename OnPass, typename OnExpired>
void ScriptHttpQueue::Drain(std::map<std::string, std::deque<Entry>>& gates, std::map<std::string, size_t>& counts,
                            const std::string& key, size_t limit, Clock::time_point now, OnPass pass, OnExpired expire)
{
	auto waiting = gates.find(key);
	if (waiting == gates.end())
	{
		return;
	}
	// This reference stays valid while the callbacks run, because they change the other gate's
	// maps and never this one's.
	size_t& count = counts[key];
	while (!waiting->second.empty() && count < limit)
	{
		Entry entry = std::move(waiting->second.front());
		waiting->second.pop_front();
		// Expired requests take no place, so the loop goes on to the next one behind them.
		if (Expired(entry, now))
		{
			expire(std::move(entry));
			continue;
		}
		++count;
		pass(std::move(entry));
	}
	if (count == 0)
	{
		counts.erase(key);
	}
	if (waiting->second.empty())
	{
		gates.erase(waiting);
	}
}

void ScriptHttpQueue::Settle(std::vector<std::string> resources, std::vector<std::string> hosts,
                             Clock::time_point now, Moves& moves)
{
	// With limits of 64 and 8, ten requests from one resource to one idle host all pass the first
	// gate; eight are sent and two wait at the host. When one ends, the host's count drops to 7
	// and the ninth goes out.
	while (!resources.empty() || !hosts.empty())
	{
		if (!resources.empty())
		{
			std::string resource = std::move(resources.back());
			resources.pop_back();
			Drain(
			    m_resourceWaiting, m_inFlight, resource, m_perResource, now,
			    [&](Entry entry) {
				    hosts.push_back(entry.host);
				    m_hostWaiting[entry.host].push_back(std::move(entry));
			    },
			    [&](Entry entry) { moves.expired.push_back(std::move(entry)); });
			continue;
		}
		std::string host = std::move(hosts.back());
		hosts.pop_back();
		Drain(
		    m_hostWaiting, m_hostSending, host, m_perHost, now,
		    [&](Entry entry) {
			    m_sending[entry.id] = Sending{entry.resource, entry.host};
			    moves.send.push_back(std::move(entry));
		    },
		    [&](Entry entry) {
			    // Its place at its resource's gate is free again.
			    LeaveResourceGate(entry.resource);
			    // Queued rather than drained here, since draining the resource may add to the host
			    // queue that the running Drain is working on.
			    resources.push_back(entry.resource);
			    moves.expired.push_back(std::move(entry));
		    });
	}
}
}
