/*
 * Runs script requests with a limit on how many each resource has in flight; those above it wait
 * in order. Start either launches a request or queues it, and Complete hands a finished request's
 * place to the next in line before posting the response. Deliver then passes the response on if
 * its id is still live. The books of each resource are guarded by one mutex, which is released
 * before the client, the post function or the respond function is called.
 */
#include "scripting/ScriptHttpRequests.h"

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
	// Remains 0 unless the client stores a response code, which is how the completion recognises
	// that no response arrived.
	std::shared_ptr<int> status = std::make_shared<int>(0);
	std::shared_ptr<HttpResponseHeaders> headers;
	std::string body;
	bool cut = false;
};

// Servers refuse a POST, PUT or PATCH that says nothing of its length (411):
// one with no body says it is empty.
void SayEmptyBody(const ScriptHttpRequest& request, HttpHeaderList& headers)
{
	// Method names are compared exactly, as HTTP treats them as case-sensitive.
	if (!request.data.empty() || (request.method != "POST" && request.method != "PUT" && request.method != "PATCH"))
	{
		return;
	}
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
		// emplace leaves an existing entry alone and returns it, so later values are appended in
		// the order the client's container gives them.
		auto [entry, added] = joined.emplace(name, value);
		if (!added)
		{
			entry->second += ", " + value;
		}
	}
	return joined;
}
}

ScriptHttpRequests::ScriptHttpRequests(HttpClient* client, Post post, Respond respond)
    : m_client(client), m_post(std::move(post)), m_respond(std::move(respond))
{
}

int ScriptHttpRequests::Start(const std::string& resource, ScriptHttpRequest request)
{
	int id;
	{
		std::lock_guard lock(m_mutex);
		id = ++m_lastId;
		auto& requests = m_resources[resource];
		// Waiting requests are live too, so a stop drops them in the same way as sent ones.
		requests.live.insert(id);
		// With 64 in flight the 65th request waits; its id is returned at once, and a later
		// Complete launches it.
		if (requests.inFlight >= kMaxInFlight)
		{
			requests.waiting.push_back({id, std::move(request)});
			return id;
		}
		++requests.inFlight;
	}
	// Must come after the lock is released, because Launch takes the same mutex to store the
	// handle.
	Launch(resource, id, request);
	return id;
}

void ScriptHttpRequests::Launch(const std::string& resource, int id, const ScriptHttpRequest& request)
{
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
		if (raw->body.size() + piece.size() > kMaxResponseBytes)
		{
			raw->cut = true;
			return false;
		}
		raw->body += piece;
		return true;
	};
	std::weak_ptr<ScriptHttpRequests> weak = weak_from_this();
	auto handle = m_client->DoMethodRequest(
	    request.method, request.url, request.data, options,
	    [weak, resource, id, transfer](bool ok, const char* text, size_t length) {
		    ScriptHttpResponse response;
		    // Comes first because a cut transfer can have a valid status as well, and its partial
		    // body must not be passed on as a full response.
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
			    // A response can carry both a body and an error text, as its status is already
			    // known here.
			    if (!ok)
			    {
				    response.error = std::string(text, length);
			    }
		    }
		    if (auto self = weak.lock())
		    {
			    self->Complete(resource, id, std::move(response));
		    }
	    });
	std::lock_guard lock(m_mutex);
	auto requests = m_resources.find(resource);
	// The completion may have run on the loop thread before this lock was taken. Its id is then in
	// completedEarly; erasing it returns 1 and the handle is not stored, as nothing would remove
	// it from the running ones later.
	if (requests != m_resources.end() && requests->second.live.contains(id) &&
	    requests->second.completedEarly.erase(id) == 0)
	{
		requests->second.running[id] = handle;
	}
}

void ScriptHttpRequests::Complete(const std::string& resource, int id, ScriptHttpResponse response)
{
	std::optional<Waiting> next;
	{
		std::lock_guard lock(m_mutex);
		auto requests = m_resources.find(resource);
		// Ids are not reused between resources or restarts, so a late completion from before a
		// stop finds no match even if a resource of the same name runs again.
		if (requests == m_resources.end() || !requests->second.live.contains(id))
		{
			return;
		}
		auto& books = requests->second;
		// Nothing to erase means Launch has not stored the handle yet, so the id is left for it to
		// find.
		if (books.running.erase(id) == 0)
		{
			books.completedEarly.insert(id);
		}
		// A place is given up only when nobody waits. Otherwise it passes straight on: with 64 in
		// flight and 3 waiting, the count stays 64 and 2 remain waiting.
		if (books.waiting.empty())
		{
			--books.inFlight;
		}
		else
		{
			next = std::move(books.waiting.front());
			books.waiting.pop_front();
		}
	}
	if (next)
	{
		Launch(resource, next->id, next->request);
	}
	std::weak_ptr<ScriptHttpRequests> weak = weak_from_this();
	m_post([weak, resource, id, response = std::move(response)] {
		if (auto self = weak.lock())
		{
			self->Deliver(resource, id, response);
		}
	});
}

void ScriptHttpRequests::Deliver(const std::string& resource, int id, const ScriptHttpResponse& response)
{
	{
		std::lock_guard lock(m_mutex);
		auto requests = m_resources.find(resource);
		// The id stays live until this point, so a stop between Complete and here still discards
		// the response.
		if (requests == m_resources.end() || requests->second.live.erase(id) == 0)
		{
			return;
		}
	}
	// The lock is already released, so the callback may call Start without blocking on the mutex.
	m_respond(resource, id, response);
}

void ScriptHttpRequests::StopResource(const std::string& resource)
{
	std::map<int, std::shared_ptr<HttpRequestHandle>> running;
	{
		std::lock_guard lock(m_mutex);
		auto requests = m_resources.find(resource);
		if (requests == m_resources.end())
		{
			return;
		}
		// Taken out under the lock and cancelled after it, so a completion that arrives meanwhile
		// can lock the mutex; it finds the resource gone and returns. The waiting requests vanish
		// with the books and are never launched.
		running = std::move(requests->second.running);
		m_resources.erase(requests);
	}
	for (auto& [id, handle] : running)
	{
		handle->Cancel();
	}
}
}
