#pragma once

// The HTTP requests that scripts make, on the server's HTTP client: each
// resource has at most 64 in flight, the rest wait in the order they were
// made; a response larger than 16 MiB is cut off with an error; and a
// resource that stops loses its waiting requests and its running ones
// (cancelled), so it never gets a callback from them.
//
// Threads: Start and StopResource are called on svMain; transfers run and
// complete on the HTTP client's loop, which starts the next waiting
// request at once. The response goes to svMain through `post`, and there
// to `respond`, unless the resource stopped meanwhile. One mutex, owned by
// this object, guards the requests' books; it is never held while calling
// the HTTP client, `post` or `respond`, and svMain never waits for a
// request.

#include "scripting/ScriptHttpRequest.h"

#include "HttpClient.h"
#include "KyExport.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace ky
{
class KY_EXPORT ScriptHttpRequests : public std::enable_shared_from_this<ScriptHttpRequests>
{
public:
	static constexpr size_t kMaxInFlight = 64;
	static constexpr size_t kMaxResponseBytes = 16 * 1024 * 1024;

	using Post = std::function<void(std::function<void()>)>;
	using Respond = std::function<void(const std::string& resource, int id, const ScriptHttpResponse& response)>;

	ScriptHttpRequests(HttpClient* client, Post post, Respond respond);

	// The request's id (above 0); its response comes later.
	int Start(const std::string& resource, ScriptHttpRequest request);

	void StopResource(const std::string& resource);

private:
	struct Waiting
	{
		int id;
		ScriptHttpRequest request;
	};

	struct ResourceRequests
	{
		size_t inFlight = 0;
		std::deque<Waiting> waiting;
		// Requests whose response the resource still gets: waiting, running,
		// or on their way to svMain.
		std::set<int> live;
		std::map<int, std::shared_ptr<HttpRequestHandle>> running;
		// Requests that completed on the loop before Launch could hold
		// their handle.
		std::set<int> completedEarly;
	};

	void Launch(const std::string& resource, int id, const ScriptHttpRequest& request);
	void Complete(const std::string& resource, int id, ScriptHttpResponse response);
	void Deliver(const std::string& resource, int id, const ScriptHttpResponse& response);

	HttpClient* m_client;
	Post m_post;
	Respond m_respond;

	std::mutex m_mutex;
	int m_lastId = 0;
	std::map<std::string, ResourceRequests> m_resources;
};
}
