// PERFORM_HTTP_REQUEST_INTERNAL(json, length): starts the HTTP request the
// JSON describes (ScriptHttpRequest.h) for the calling resource and gives
// its id, or -1 with a warning when the JSON is not a request. When the
// request ends, the resource gets the event "__kez_internal:httpResponse"
// with (id, status, body or nil, headers or nil, error text or nil), which
// each runtime's PerformHttpRequest turns into the script's callback.
//
// The requests of the most recent server instance run on the default HTTP
// client (ScriptHttpDispatcher); responses are delivered on svMain, and every
// frame fails the requests that waited too long for their turn.

#include "scripting/CallingResource.h"
#include "scripting/ScriptHttpDispatcher.h"

#include "core/GameServer.h"
#include "core/GameServerComms.h"
#include "core/PackedArguments.h"
#include "core/ServerPerfComponent.h"
#include "Resource.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "ScriptEngine.h"
#include "ServerInstanceBase.h"

#include "InitFunction.h"
#include "console/Console.h"

#include <cstring>
#include <limits>
#include <iterator>
#include <memory>

namespace ky
{
namespace
{
constexpr const char* kResponseEvent = "__kez_internal:httpResponse";

// Never destroyed: transfers may still run on the HTTP client's loop while
// the process ends.
std::shared_ptr<ScriptHttpDispatcher>& Requests()
{
	static auto* requests = new std::shared_ptr<ScriptHttpDispatcher>;
	return *requests;
}

void DeliverResponse(ServerInstanceBase* instance, const std::string& resourceName, int id,
                     const ScriptHttpResponse& response)
{
	auto manager = instance->GetComponent<ResourceManager>();
	fwRefContainer<Resource> resource = manager->GetResource(resourceName, false);
	if (!resource.GetRef() || !resource->HasComponent<ResourceEventComponent>())
	{
		return;
	}
	manager->GetComponent<ResourceEventManagerComponent>()->TriggerEvent(
	    kResponseEvent, PackedArguments(id, response.status, response.body, response.headers, response.error), "",
	    resource->GetComponent<ResourceEventComponent>().GetRef());
}

void PerformHttpRequestInternal(ScriptContext& context)
{
	Resource* resource = CallingResource();
	const char* json = context.GetArgument<const char*>(0);
	int32_t length = context.GetArgument<int32_t>(1);
	if (!resource || !Requests())
	{
		context.SetResult<int32_t>(-1);
		return;
	}
	// The text ends at its length or its end, whichever comes first.
	std::string_view text = json ? std::string_view(json, strnlen(json, length > 0 ? static_cast<size_t>(length)
	                                                                              : std::numeric_limits<size_t>::max()))
	                             : std::string_view();
	std::string error;
	auto request = ParseScriptHttpRequest(text, &error);
	if (!request)
	{
		console::PrintWarning("http", "Resource %s: PerformHttpRequest was given no request: %s.\n",
		                      resource->GetName(), error);
		context.SetResult<int32_t>(-1);
		return;
	}
	context.SetResult<int32_t>(Requests()->Start(resource->GetName(), std::move(*request)));
}

void AttachHttpRequests(ServerInstanceBase* instance)
{
	Requests() = std::make_shared<ScriptHttpDispatcher>(
	    Instance<HttpClient>::Get(),
	    [](std::function<void()> work) { gscomms_execute_callback_on_main_thread(work); },
	    [instance](const std::string& resource, int id, const ScriptHttpResponse& response) {
		    DeliverResponse(instance, resource, id, response);
	    });
	std::weak_ptr<ScriptHttpDispatcher> requests = Requests();
	instance->GetComponent<GameServer>()->OnTick.Connect([requests] {
		if (auto alive = requests.lock())
		{
			alive->ExpireWaiting();
		}
	});
	instance->GetComponent<ServerPerfComponent>()->AddLabelledCounter(
	    "quovan_script_http_requests_total", "HTTP requests of scripts, by how they ended", "outcome",
	    {std::begin(kScriptHttpOutcomeNames), std::end(kScriptHttpOutcomeNames)}, [requests](size_t outcome) {
		    auto alive = requests.lock();
		    return alive ? alive->Ended(static_cast<ScriptHttpOutcome>(outcome)) : 0;
	    });
}

InitFunction g_httpRequestNatives([] {
	ServerInstanceBase::OnServerCreate.Connect(&AttachHttpRequests, 60);
	Resource::OnInitializeInstance.Connect([](Resource* resource) {
		resource->OnStop.Connect(
		    [resource] {
			    if (auto& requests = Requests())
			    {
				    requests->StopResource(resource->GetName());
			    }
		    },
		    std::numeric_limits<int>::max());
	});
	ScriptEngine::RegisterNativeHandler("PERFORM_HTTP_REQUEST_INTERNAL", &PerformHttpRequestInternal);
});
}
}
