#pragma once

// ky::ResourceHttpHandlers: the HTTP handlers resources set with
// SetHttpHandler, answering /<resource>/... on the instance's HTTP
// endpoint. A request reaches its resource's handler on svMain as one
// ResourceHttpExchange, which hands the handler its request and response
// objects.
//
// Bounds: each sender is held to the limit http_<resource> (10 a second,
// bursts of 25; refused: 429); a body over kMaxBodyBytes is answered 413 before the handler
// hears of it; a request not answered within `sv_resourceHttpTimeoutSeconds`
// (60) is answered 504 and what the handler writes later is dropped; when
// the resource stops, its open requests are answered 503 and its path is
// unregistered, so it answers 404. A handler that fails (throws) has its
// request answered 500 at once. Handlers run in turns (HandlerTurns) of at
// most kSharePerFrame of svMain's time per frame, so the frames keep their
// rate under any request load; requests wait for their turn, and beyond
// `sv_resourceHttpMaxWaiting` (1000) waiting ones a request is answered 503
// with Retry-After at once.
//
// Threads: the handler table and the open requests belong to the loop that
// runs the scripts (svMain, ResourceHttpLoop); the endpoints run on the
// HTTP loops and only post to it.

#include "http/ResourceHttpLoop.h"

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "Registry.h"
#include "ServerInstanceBase.h"
#include "fwRefCountable.h"
#include "console/ConVar.h"
#include "http/HandlerTurns.h"
#include "http/ResourceHttpExchange.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace ky
{
class Resource;
class ScriptFunctionRef;

class ResourceHttpHandlers : public fwRefCountable
{
public:
	static constexpr size_t kMaxBodyBytes = ResourceHttpExchange::kMaxBodyBytes;
	// Of the 50 ms frame.
	static constexpr std::chrono::milliseconds kSharePerFrame{20};

	ResourceHttpHandlers(ServerInstanceBase* instance, std::unique_ptr<ResourceHttpLoop> loop);
	~ResourceHttpHandlers() override;

	// svMain: the resource's handler from now until it stops.
	void SetHandler(Resource* resource, const std::string& reference);

private:
	struct Handler
	{
		std::shared_ptr<ScriptFunctionRef> reference;
		std::string prefix;
	};

	// Loop thread: the endpoint of one resource.
	void Receive(const std::string& resourceName, const fwRefContainer<net::HttpRequest>& request,
	             const fwRefContainer<net::HttpResponse>& response);
	// svMain.
	void Dispatch(const std::shared_ptr<ResourceHttpExchange>& exchange);
	// svMain, at the end of every frame.
	void OnFrame();
	void OnResourceStop(const std::string& resourceName);

	ServerInstanceBase* m_instance;
	std::unique_ptr<ResourceHttpLoop> m_loop;
	std::unique_ptr<ConVar<int>> m_timeoutSeconds;
	std::unique_ptr<ConVar<int>> m_maxWaiting;

	// Any thread posts; svMain runs. Made before any endpoint exists.
	std::unique_ptr<HandlerTurns> m_turns;
	// Requests waiting for their first turn (any thread), and the bound, read
	// from the setting on svMain once a frame.
	std::atomic<size_t> m_waiting{0};
	std::atomic<size_t> m_waitingLimit{0};

	// svMain only.
	std::map<std::string, Handler> m_handlers;
	// The exchanges between their dispatch and their finish, in arrival order.
	std::map<uint64_t, std::shared_ptr<ResourceHttpExchange>> m_open;
	uint64_t m_nextId = 0;
};
}

DECLARE_INSTANCE_TYPE(ky::ResourceHttpHandlers)
