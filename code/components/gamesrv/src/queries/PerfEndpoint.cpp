// /perf/: the instance's metrics as Prometheus text, with the status
// endpoints; each sender is held to the `http_perf` limit.

#include "queries/HttpRateLimit.h"
#include "HttpServerManager.h"
#include "core/ServerPerfComponent.h"

#include "InitFunction.h"

namespace ky
{
namespace
{
bool AddPerfEndpoint(ServerInstanceBase* instance)
{
	fwRefContainer<ServerPerfComponent> perf = instance->GetComponent<ServerPerfComponent>();
	instance->GetComponent<HttpServerManager>()->AddEndpoint(
	    "/perf/", [instance, perf](const fwRefContainer<net::HttpRequest>& request,
	                               fwRefContainer<net::HttpResponse> response) {
		    if (!AdmitHttpRequest(instance, RateLimitNamed("http_perf"), request, response))
		    {
			    return;
		    }
		    response->SetHeader("Content-Type", "text/plain; version=0.0.4; charset=utf-8");
		    response->End(perf->Serialize());
	    });
	return true;
}

InitFunction g_perfEndpoint([] { ServerInstanceBase::OnServerCreate.Connect(&AddPerfEndpoint, 1500); });
}
}
