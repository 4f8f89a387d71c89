#pragma once

// Which of the scripts' HTTP requests go out now, and which have waited too
// long. A request passes two gates, each in the order the requests came:
// its resource's (at most perResource of a resource's requests are in
// flight: waiting for their host or sent), then its host's (at most perHost
// requests go to one host at once, as many as the HTTP client opens
// connections to it). So a request that is sent gets a connection at once,
// and its time-out runs from then. A request still held back maxWait after
// it was made is not sent: it comes back as expired.
//
// Only books: the caller sends what comes back to be sent, fails what comes
// back expired, and tells Finish when a sent request has ended.
//
// Threads: none of its own; the owner (ScriptHttpDispatcher) calls it under
// its lock.

#include "scripting/ScriptHttpRequest.h"

#include "KyExport.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace ky
{
class KY_EXPORT ScriptHttpQueue
{
public:
	using Clock = std::chrono::steady_clock;

	struct Entry
	{
		int id = 0;
		std::string resource;
		std::string host;
		ScriptHttpRequest request;
		Clock::time_point made;
	};

	// What a change lets happen, in the order it is to happen.
	struct Moves
	{
		std::vector<Entry> send;
		std::vector<Entry> expired;
	};

	ScriptHttpQueue(size_t perResource, size_t perHost, Clock::duration maxWait);

	void Add(Entry entry, Clock::time_point now, Moves& moves);

	// A sent request ended; false when it was not one being sent (its
	// resource was dropped meanwhile).
	bool Finish(int id, Clock::time_point now, Moves& moves);

	// Forgets the resource's requests; gives the ids of those being sent.
	std::vector<int> DropResource(const std::string& resource, Clock::time_point now, Moves& moves);

	// Takes out every request held back longer than maxWait.
	void Expire(Clock::time_point now, Moves& moves);

	bool IsSending(int id) const { return m_sending.contains(id); }

private:
	struct Sending
	{
		std::string resource;
		std::string host;
	};

	bool Expired(const Entry& entry, Clock::time_point now) const { return now - entry.made >= m_maxWait; }
	void LeaveResourceGate(const std::string& resource);
	void LeaveHost(const std::string& host);
	// Lets a gate's requests through while it has room; those that waited
	// too long come out expired instead.
	template<typename OnPass, typename OnExpired>
	void Drain(std::map<std::string, std::deque<Entry>>& gates, std::map<std::string, size_t>& counts,
	           const std::string& key, size_t limit, Clock::time_point now, OnPass pass, OnExpired expire);
	// Moves requests through both gates as far as they now may go.
	void Settle(std::vector<std::string> resources, std::vector<std::string> hosts, Clock::time_point now,
	            Moves& moves);

	size_t m_perResource;
	size_t m_perHost;
	Clock::duration m_maxWait;

	// Per resource: how many are in flight, and those held back at its gate.
	std::map<std::string, size_t> m_inFlight;
	std::map<std::string, std::deque<Entry>> m_resourceWaiting;
	// Per host: how many are being sent, and those held back at its gate.
	std::map<std::string, size_t> m_hostSending;
	std::map<std::string, std::deque<Entry>> m_hostWaiting;
	std::map<int, Sending> m_sending;
};
}
