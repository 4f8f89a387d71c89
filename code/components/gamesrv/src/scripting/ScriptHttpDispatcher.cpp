/*
 * Turns script requests into HTTP client transfers and hands the outcomes back through the post
 * function. Every change to the queue is made under the mutex and yields a list of moves, which
 * Carry then sends or fails after the lock is released. A finished transfer goes through Complete,
 * which frees its place and lets the next requests out, then through a posted Deliver, which calls
 * the respond function. The live ids decide whether a response is still wanted, while the queue
 * decides whether a transfer still holds a place; the two are cleared at different moments.
 */
#include "scripting/ScriptHttpDispatcher.h"

#include "console/IgnoreCase.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace ky
{
namespace
{
// What a transfer leaves behind on the loop thread, for its completion.
struct Transfer
{
	// Stays 0 until the client writes a response code, so 0 at completion means that no response
	// came. The client shares ownership through the options.
	std::shared_ptr<int> status = std::make_shared<int>(0);
	std::shared_ptr<HttpResponseHeaders> headers;
	std::string body;
	bool cut = false;
};

// Servers refuse a POST, PUT or PATCH that says nothing of its length (411):
// one with no body says it is empty.
void SayEmptyBody(const ScriptHttpRequest& request, HttpHeaderList& headers)
{
	if (!request.data.empty() || (request.method != "POST" && request.method != "PUT" && request.method != "PATCH"))
	{
		return;
	}
	// A length the script set itself, in whatever letter case, is kept rather than sent beside a
	// second one.
	auto isLength = [](const auto& header) { return EqualsIgnoreCase(header.first, "content-length"); };
	if (std::ranges::none_of(headers, isLength))
	{
		headers["Content-Length"] = "0";
	}
}

std::map<std::string, std::string> JoinHeaders(const HttpResponseHeaders& headers)
{
	std::map<std::string, std::string> joined;
	for (const auto& [name, value] : headers)
	{
		// A repeated name keeps one entry: values "a" and "b" under the same name become "a, b".
		auto [entry, added] = joined.emplace(name, value);
		if (!added)
		{
			entry->second += ", " + value;
		}
	}
	return joined;
}
}

ScriptHttpDispatcher::ScriptHttpDispatcher(HttpClient* client, Post post, Respond respond,
                                       std::chrono::steady_clock::duration maxWait)
    : m_client(client), m_post(std::move(post)), m_respond(std::move(respond)), m_maxWait(maxWait),
      m_queue(kMaxInFlight, HttpClient::kMaxHostConnections, maxWait)
{
}

int ScriptHttpDispatcher::Start(const std::string& resource, ScriptHttpRequest request)
{
	std::string host = HttpClient::ConnectionHost(request.url);
	ScriptHttpQueue::Moves moves;
	int id;
	{
		std::lock_guard lock(m_mutex);
		id = ++m_lastId;
		m_live[resource].insert(id);
		// The same instant serves as the time of making and as the present, so with a longest wait
		// above zero a new request cannot expire in its own Add.
		auto now = ScriptHttpQueue::Clock::now();
		m_queue.Add({id, resource, std::move(host), std::move(request), now}, now, moves);
	}
	Carry(std::move(moves));
	return id;
}

void ScriptHttpDispatcher::Carry(ScriptHttpQueue::Moves moves)
{
	for (const auto& entry : moves.send)
	{
		Launch(entry);
	}
	for (const auto& entry : moves.expired)
	{
		ScriptHttpResponse response;
		response.error = fmt::format("The request waited {:g} s for its turn and was not sent: a resource has at "
		                             "most {} requests in flight, and at most {} go to one host at once.",
		                             std::chrono::duration<double>(m_maxWait).count(), kMaxInFlight,
		                             HttpClient::kMaxHostConnections);
		// The posted job may run after the dispatcher is gone, so it holds no ownership and then
		// does nothing.
		std::weak_ptr<ScriptHttpDispatcher> weak = weak_from_this();
		m_post([weak, resource = entry.resource, id = entry.id, response = std::move(response)] {
			if (auto self = weak.lock())
			{
				self->Deliver(resource, id, response, ScriptHttpOutcome::NotSent);
			}
		});
	}
}

void ScriptHttpDispatcher::Launch(const ScriptHttpQueue::Entry& entry)
{
	const ScriptHttpRequest& request = entry.request;
	auto transfer = std::make_shared<Transfer>();
	HttpRequestOptions options;
	options.requestHeaders = request.headers;
	SayEmptyBody(request, options.requestHeaders);
	options.followRedirects = request.followLocation;
	options.timeout = request.timeout;
	options.responseCodeOut = transfer->status;
	if (request.responseHeaders)
	{
		transfer->headers = std::make_shared<HttpResponseHeaders>();
		options.responseHeadersOut = transfer->headers;
	}
	// The body is kept here for every status, 404s included; past the
	// limit the transfer stops.
	options.onBodyChunk = [raw = transfer.get()](const std::string& piece) {
		// The limit is checked before appending: a body of exactly 16777216 bytes is kept whole,
		// while a piece that would take it to 16777217 is dropped and ends the transfer.
		if (raw->body.size() + piece.size() > kMaxResponseBytes)
		{
			raw->cut = true;
			return false;
		}
		raw->body += piece;
		return true;
	};
	std::weak_ptr<ScriptHttpDispatcher> weak = weak_from_this();
	auto handle = m_client->DoMethodRequest(
	    request.method, request.url, request.data, options,
	    [weak, resource = entry.resource, id = entry.id, transfer](bool ok, const char* text, size_t length) {
		    ScriptHttpResponse response;
		    // Tested before the status, because a cut transfer may already have a 200. The
		    // response then keeps status 0 and no body, which is what lets Complete count it as
		    // too large.
		    if (transfer->cut)
		    {
			    response.error = fmt::format("The response is larger than {} bytes; it was cut off there.",
			                                 kMaxResponseBytes);
		    }
		    else if (*transfer->status == 0)
		    {
			    response.error = std::string(text, length);
		    }
		    else
		    {
			    response.status = *transfer->status;
			    response.body = std::move(transfer->body);
			    if (transfer->headers)
			    {
				    response.headers = JoinHeaders(*transfer->headers);
			    }
			    if (!ok)
			    {
				    // The status and body stay beside the error text, so such a response still
				    // counts as answered.
				    response.error = std::string(text, length);
			    }
		    }
		    if (auto self = weak.lock())
		    {
			    self->Complete(resource, id, std::move(response), transfer->cut);
		    }
	    });
	bool ended = false;
	{
		std::lock_guard lock(m_mutex);
		// Not sent any more: it ended already (Cancel does nothing then), or
		// its resource stopped before the handle was here to be cancelled.
		ended = !m_queue.IsSending(entry.id);
		if (!ended)
		{
			m_handles[entry.id] = handle;
		}
	}
	if (ended)
	{
		handle->Cancel();
	}
}

void ScriptHttpDispatcher::Complete(const std::string& resource, int id, ScriptHttpResponse response, bool cut)
{
	ScriptHttpQueue::Moves moves;
	{
		std::lock_guard lock(m_mutex);
		m_handles.erase(id);
		// False means StopResource already took the request out and gave its place away; going on
		// would free that place twice.
		if (!m_queue.Finish(id, ScriptHttpQueue::Clock::now(), moves))
		{
			return;
		}
	}
	Carry(std::move(moves));
	// A status other than 0 wins; cut only tells the two kinds of missing response apart.
	ScriptHttpOutcome outcome = response.status != 0 ? ScriptHttpOutcome::Answered
	                            : cut                 ? ScriptHttpOutcome::TooLarge
	                                                  : ScriptHttpOutcome::Failed;
	std::weak_ptr<ScriptHttpDispatcher> weak = weak_from_this();
	m_post([weak, resource, id, response = std::move(response), outcome] {
		if (auto self = weak.lock())
		{
			self->Deliver(resource, id, response, outcome);
		}
	});
}

void ScriptHttpDispatcher::Deliver(const std::string& resource, int id, const ScriptHttpResponse& response,
                                   ScriptHttpOutcome outcome)
{
	{
		std::lock_guard lock(m_mutex);
		auto live = m_live.find(resource);
		// The id leaves the live set here and not in Complete, so a stop that comes while the
		// response is on its way still suppresses it, and the request is not counted a second
		// time.
		if (live == m_live.end() || live->second.erase(id) == 0)
		{
			return;
		}
		if (live->second.empty())
		{
			m_live.erase(live);
		}
	}
	Count(outcome);
	// Called without the lock, so the callback may start another request; Start takes the same
	// mutex, which is not recursive.
	m_respond(resource, id, response);
}

void ScriptHttpDispatcher::Count(ScriptHttpOutcome outcome, uint64_t requests)
{
	m_ended[static_cast<size_t>(outcome)].fetch_add(requests, std::memory_order_relaxed);
}

void ScriptHttpDispatcher::StopResource(const std::string& resource)
{
	ScriptHttpQueue::Moves moves;
	std::vector<std::shared_ptr<HttpRequestHandle>> running;
	{
		std::lock_guard lock(m_mutex);
		if (auto live = m_live.find(resource); live != m_live.end())
		{
			// Live ids cover every stage: 3 waiting, 2 sent and 1 whose response is already posted
			// add 6 here.
			Count(ScriptHttpOutcome::Cancelled, live->second.size());
			m_live.erase(live);
		}
		for (int id : m_queue.DropResource(resource, ScriptHttpQueue::Clock::now(), moves))
		{
			// An id without a handle is still inside Launch, which will find it no longer sending
			// and cancel it there.
			if (auto handle = m_handles.find(id); handle != m_handles.end())
			{
				running.push_back(std::move(handle->second));
				m_handles.erase(handle);
			}
		}
	}
	for (auto& handle : running)
	{
		handle->Cancel();
	}
	// The places freed at the hosts may let other resources' requests out, so the moves must be
	// carried although this resource has nothing left to send.
	Carry(std::move(moves));
}

void ScriptHttpDispatcher::ExpireWaiting()
{
	ScriptHttpQueue::Moves moves;
	{
		std::lock_guard lock(m_mutex);
		m_queue.Expire(ScriptHttpQueue::Clock::now(), moves);
	}
	Carry(std::move(moves));
}
}
