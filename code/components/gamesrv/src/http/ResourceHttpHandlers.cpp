/*
 * Carries requests for a resource's path from the HTTP loops to the script handler on svMain.
 * Receive, on an HTTP loop, refuses what it can without the script, then wraps the request in an
 * exchange and posts its dispatch to the turns. Dispatch enters the exchange in m_open, which owns
 * it from then on, arms the time-out and starts the handler; finishing the exchange takes it out
 * again. The code at the end attaches one such object to each server instance and registers the
 * native through which scripts set their handler.
 */
#include "http/ResourceHttpHandlers.h"

#include "scripting/CallingResource.h"
#include "core/GameServer.h"
#include "core/GameServerComms.h"
#include "files/PlainTextAnswer.h"
#include "queries/HttpRateLimit.h"
#include "core/ScriptFunctionRef.h"

#include "HttpServerManager.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "ScriptEngine.h"

#include "InitFunction.h"
#include "console/ConsoleContext.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>

namespace ky
{
namespace
{
constexpr int kDefaultTimeoutSeconds = 60;
constexpr int kDefaultMaxWaiting = 1000;
constexpr const char* kStoppedText = "The resource stopped.";

// The declared length of the body, when there is one.
std::optional<uint64_t> DeclaredLength(const net::HttpRequest& request)
{
	std::string_view text = request.GetHeader("content-length").view();
	uint64_t length = 0;
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
	// The whole text must be a number: "12abc" stops at the "a" and gives none, as do an empty,
	// negative or overflowing value. Such a request isn't refused here; OnBody checks the real
	// size.
	if (text.empty() || error != std::errc() || end != text.data() + text.size())
	{
		return std::nullopt;
	}
	return length;
}
}

ResourceHttpHandlers::ResourceHttpHandlers(ServerInstanceBase* instance, std::unique_ptr<ResourceHttpLoop> loop)
    : m_instance(instance),
      m_loop(std::move(loop)),
      m_timeoutSeconds(std::make_unique<ConVar<int>>(instance->GetComponent<console::Context>().GetRef(),
                                                      "sv_resourceHttpTimeoutSeconds", ConVar_None,
                                                      kDefaultTimeoutSeconds)),
      m_maxWaiting(std::make_unique<ConVar<int>>(instance->GetComponent<console::Context>().GetRef(),
                                                  "sv_resourceHttpMaxWaiting", ConVar_None, kDefaultMaxWaiting))
{
	// Holds until the first frame reads the setting; left at zero, the limit would refuse every
	// request.
	m_waitingLimit = static_cast<size_t>(kDefaultMaxWaiting);
	// A turn is queued, never run inside its poster: a post from svMain may
	// come from a handler's own call.
	m_turns = std::make_unique<HandlerTurns>(kSharePerFrame, [this] {
		// The reference is taken for each posted call and not captured by the outer lambda:
		// m_turns belongs to this object, and a lasting reference inside it would keep the object
		// alive forever.
		fwRefContainer<ResourceHttpHandlers> self(this);
		m_loop->Post([self] { self->m_turns->RunTurn(); });
	});
	fwRefContainer<ResourceHttpHandlers> self(this);
	m_loop->EachFrame([self] { self->OnFrame(); });
}

void ResourceHttpHandlers::OnFrame()
{
	// At least 1: a setting of 0 would refuse everything, and a negative one would turn into a
	// huge unsigned limit.
	m_waitingLimit = static_cast<size_t>(std::max(1, m_maxWaiting->GetValue()));
	m_turns->StartFrame();
}

ResourceHttpHandlers::~ResourceHttpHandlers() = default;

void ResourceHttpHandlers::SetHandler(Resource* resource, const std::string& reference)
{
	const std::string name = resource->GetName();
	auto held = std::make_shared<ScriptFunctionRef>(reference);
	auto existing = m_handlers.find(name);
	if (existing != m_handlers.end())
	{
		// A second call while the resource runs only swaps the function; the endpoint and the stop
		// hook from the first call stay as they are.
		existing->second.reference = std::move(held);
		return;
	}
	Handler& handler = m_handlers[name];
	handler.reference = std::move(held);
	handler.prefix = "/" + name;

	fwRefContainer<ResourceHttpHandlers> self(this);
	m_instance->GetComponent<HttpServerManager>()->AddEndpoint(
	    handler.prefix, [self, name](const fwRefContainer<net::HttpRequest>& request,
	                                 fwRefContainer<net::HttpResponse> response) { self->Receive(name, request, response); });

	// Once per registration: a restarted resource sets its handler again.
	auto armed = std::make_shared<bool>(true);
	// The hook stays connected after it has run, and a restart that sets a handler adds another,
	// so each one disarms itself on first use.
	resource->OnStop.Connect(
	    [self, name, armed] {
		    if (std::exchange(*armed, false))
		    {
			    self->OnResourceStop(name);
		    }
		    return true;
	    },
	    INT_MIN);
}

void ResourceHttpHandlers::Receive(const std::string& resourceName, const fwRefContainer<net::HttpRequest>& request,
                                   const fwRefContainer<net::HttpResponse>& response)
{
	// The prefix "/name" also covers "/names/...": those are another
	// resource's, or nobody's.
	std::string_view path = request->GetPath().view();
	// For the resource "shop", "/shop/buy" leaves "/buy" and passes, while "/shops" leaves "s" and
	// is answered 404.
	std::string_view rest = path.substr(resourceName.size() + 1);
	if (!rest.empty() && rest.front() != '/' && rest.front() != '?')
	{
		AnswerPlainText(response, 404, "Not found.");
		return;
	}
	// Each resource's path has its own per-address limit, http_<resource>.
	std::string limitName = "http_" + resourceName;
	// The limit takes a plain pointer to the name, so limitName has to be a variable that lives
	// through the call.
	if (!AdmitHttpRequest(m_instance, RateLimit{limitName.c_str(), RateLimitKey::PeerAddress, {10.0, 25.0}}, request,
	                      response))
	{
		return;
	}
	if (auto length = DeclaredLength(*request); length && *length > kMaxBodyBytes)
	{
		// The body that was refused may still be on its way, so the connection isn't kept for
		// another request.
		response->SetHeader("Connection", "close");
		AnswerPlainText(response, 413, "The request body is too large.");
		return;
	}

	// Refused at once rather than left to wait for svMain without end.
	if (m_waiting.fetch_add(1) >= m_waitingLimit.load())
	{
		m_waiting.fetch_sub(1);
		response->SetHeader("Retry-After", "1");
		AnswerPlainText(response, 503, "The server is busy; try again shortly.");
		return;
	}

	auto exchange = std::make_shared<ResourceHttpExchange>(resourceName, request, response);
	fwRefContainer<ResourceHttpHandlers> self(this);
	// The exchange holds the request and the request holds these handlers, so a strong pointer in
	// them would form a cycle.
	std::weak_ptr<ResourceHttpExchange> weak = exchange;
	request->SetDataHandler([self, weak](const std::vector<uint8_t>& body) {
		// The body is copied because the work runs later on another thread. It may run before the
		// dispatch; OnBody then keeps the body until the script asks for it.
		self->m_turns->Post([weak, body] {
			if (auto exchange = weak.lock())
			{
				exchange->OnBody(body);
			}
		});
	});
	request->SetCancelHandler([self, weak] {
		// Goes straight to the loop and not through the turns, so a closed connection is noticed
		// without waiting for the queued handlers.
		self->m_loop->Post([weak] {
			if (auto exchange = weak.lock())
			{
				exchange->Finish();
			}
		});
	});
	// This work holds the exchange strongly and is what keeps it alive until Dispatch. The count
	// drops first, whatever Dispatch then decides, so each admitted request gives its place back
	// once.
	m_turns->Post([self, exchange] {
		self->m_waiting.fetch_sub(1);
		self->Dispatch(exchange);
	});
}

void ResourceHttpHandlers::Dispatch(const std::shared_ptr<ResourceHttpExchange>& exchange)
{
	if (exchange->IsFinished())
	{
		// Its connection closed while it waited.
		return;
	}
	auto handler = m_handlers.find(exchange->GetResource());
	// The resource stopped while the request waited. If it has restarted and set a handler since,
	// the new handler gets the request.
	if (handler == m_handlers.end())
	{
		exchange->FinishWithStatus(404, "Not found.");
		return;
	}
	uint64_t id = ++m_nextId;
	// Entered before Start, since a handler may answer within that call; added afterwards, a
	// finished exchange would stay in the map.
	m_open.emplace(id, exchange);

	std::weak_ptr<ResourceHttpExchange> weak = exchange;
	// The time runs from the dispatch, not from the arrival. Widened before the multiplication so
	// that a large setting can't overflow an int.
	int64_t timeoutMs = static_cast<int64_t>(std::max(1, m_timeoutSeconds->GetValue())) * 1000;
	// The timer isn't cancelled on an answer: by then the weak pointer is empty or the exchange is
	// finished, and nothing happens.
	m_loop->After(timeoutMs, [weak] {
		if (auto exchange = weak.lock())
		{
			exchange->FinishWithStatus(504, "The resource did not answer in time.");
		}
	});

	fwRefContainer<ResourceHttpHandlers> self(this);
	exchange->Start(m_instance->GetComponent<ResourceManager>().GetRef(), handler->second.reference->Get(),
	                [self, id] { self->m_open.erase(id); });
}

void ResourceHttpHandlers::OnResourceStop(const std::string& resourceName)
{
	auto handler = m_handlers.find(resourceName);
	if (handler == m_handlers.end())
	{
		return;
	}
	m_instance->GetComponent<HttpServerManager>()->RemoveEndpoint(handler->second.prefix);
	m_handlers.erase(handler);
	// Collected first because finishing an exchange erases it from m_open, which would break a
	// loop running over that map.
	std::vector<std::shared_ptr<ResourceHttpExchange>> stopping;
	for (const auto& [id, exchange] : m_open)
	{
		if (exchange->GetResource() == resourceName)
		{
			stopping.push_back(exchange);
		}
	}
	for (const auto& exchange : stopping)
	{
		exchange->FinishWithStatus(503, kStoppedText);
	}
}

void AttachResourceHttpHandlers(ServerInstanceBase* instance, std::unique_ptr<ResourceHttpLoop> loop)
{
	auto handlers = MakeRef<ResourceHttpHandlers>(instance, std::move(loop));
	instance->SetComponent(handlers);
	// Set on the resource manager too, because the native below starts from a resource and finds
	// this object through its manager.
	instance->GetComponent<ResourceManager>()->SetComponent(handlers);
}

namespace
{
void SetHttpHandlerNative(ScriptContext& context)
{
	const char* reference = context.CheckArgument<const char*>(0);
	Resource* resource = CallingResource();
	// Without a calling resource there is no path to register, so the call has no effect.
	if (!resource)
	{
		return;
	}
	ResourceManager* manager = resource->GetManager();
	if (manager && manager->HasComponent<ResourceHttpHandlers>())
	{
		manager->GetComponent<ResourceHttpHandlers>()->SetHandler(resource, reference);
	}
}

// The main mode's loop: the game server's svMain, its frames and its timed
// callbacks.
class GameServerHttpLoop : public ResourceHttpLoop
{
public:
	explicit GameServerHttpLoop(ServerInstanceBase* instance) : m_instance(instance) {}

	// Called from the HTTP loops as well as from svMain, so it must accept calls from any thread.
	void Post(std::function<void()> call) override { gscomms_execute_callback_on_main_thread(call, true); }

	void After(int64_t delayMs, std::function<void()> call) override
	{
		m_instance->GetComponent<GameServer>()->ArmTimedCallback(std::move(call), delayMs);
	}

	void EachFrame(std::function<void()> call) override
	{
		m_instance->GetComponent<GameServer>()->OnTick.Connect(std::move(call));
	}

private:
	ServerInstanceBase* m_instance;
};

InitFunction g_resourceHttpHandlers([] {
	// Constructing the handlers already reads the console context and connects to GameServer's
	// tick, so those components and the resource manager must be on the instance before this runs.
	ServerInstanceBase::OnServerCreate.Connect(
	    [](ServerInstanceBase* instance) {
		    AttachResourceHttpHandlers(instance, std::make_unique<GameServerHttpLoop>(instance));
	    },
	    10);
	ScriptEngine::RegisterNativeHandler("SET_HTTP_HANDLER", &SetHttpHandlerNative);
});
}
}
