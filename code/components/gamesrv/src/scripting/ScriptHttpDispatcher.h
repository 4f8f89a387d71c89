#pragma once

// The HTTP requests that scripts make, on the server's HTTP client: each
// resource has at most 64 in flight and at most 8 go to one host at once
// (the client's connections per host), the rest wait in the order they
// were made (ScriptHttpQueue). A request's time-out runs from when it is
// sent, so waiting costs it none of its time; one that waited longer than
// kMaxWait fails unsent, with a text that says so. A response larger than
// 16 MiB is cut off with an error; and a resource that stops loses its
// waiting requests and its running ones (cancelled), so it never gets a
// callback from them.
//
// Threads: Start, StopResource and ExpireWaiting are called on svMain;
// transfers run and complete on the HTTP client's loop, which sends the
// next waiting request at once. The response goes to svMain through
// `post`, and there to `respond`, unless the resource stopped meanwhile.
// One mutex, owned by this object, guards the requests' books; it is never
// held while calling the HTTP client, `post` or `respond`, and svMain never
// waits for a request.

#include "scripting/ScriptHttpQueue.h"
#include "scripting/ScriptHttpRequest.h"

#include "HttpClient.h"
#include "KyExport.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace ky
{
class KY_EXPORT ScriptHttpDispatcher : public std::enable_shared_from_this<ScriptHttpDispatcher>
{
public:
	static constexpr size_t kMaxInFlight = 64;
	static constexpr size_t kMaxResponseBytes = 16 * 1024 * 1024;
	static constexpr std::chrono::seconds kMaxWait{60};

	using Post = std::function<void(std::function<void()>)>;
	using Respond = std::function<void(const std::string& resource, int id, const ScriptHttpResponse& response)>;

	ScriptHttpDispatcher(HttpClient* client, Post post, Respond respond,
	                   std::chrono::steady_clock::duration maxWait = kMaxWait);

	// The request's id (above 0); its response comes later.
	int Start(const std::string& resource, ScriptHttpRequest request);

	void StopResource(const std::string& resource);

	// Fails the requests that waited longer than the longest wait; cheap
	// when none did, so svMain calls it every frame.
	void ExpireWaiting();

	// The requests that ended so since the dispatcher was made; any thread.
	uint64_t Ended(ScriptHttpOutcome outcome) const
	{
		return m_ended[static_cast<size_t>(outcome)].load(std::memory_order_relaxed);
	}

private:
	// Sends and fails what the queue let go; outside the lock.
	void Carry(ScriptHttpQueue::Moves moves);
	void Launch(const ScriptHttpQueue::Entry& entry);
	void Complete(const std::string& resource, int id, ScriptHttpResponse response, bool cut);
	void Deliver(const std::string& resource, int id, const ScriptHttpResponse& response, ScriptHttpOutcome outcome);
	void Count(ScriptHttpOutcome outcome, uint64_t requests = 1);

	HttpClient* m_client;
	Post m_post;
	Respond m_respond;
	std::chrono::steady_clock::duration m_maxWait;

	std::mutex m_mutex;
	int m_lastId = 0;
	ScriptHttpQueue m_queue;
	// Per resource, the requests whose response it still gets: waiting,
	// sent, or on their way to svMain.
	std::map<std::string, std::set<int>> m_live;
	std::map<int, std::shared_ptr<HttpRequestHandle>> m_handles;
	// Counted as each request's response reaches svMain, or its resource
	// stops: a request is counted once.
	std::array<std::atomic<uint64_t>, kScriptHttpOutcomes> m_ended{};
};
}
