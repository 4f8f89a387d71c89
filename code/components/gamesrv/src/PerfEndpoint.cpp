// /perf/: the instance's metrics as Prometheus text, with the status
// endpoints.

#include "HttpServerManager.h"
#include "ServerPerfComponent.h"

#include "InitFunction.h"

namespace ky
{
namespace
{
bool AddPerfEndpoint(ServerInstanceBase* instance)
{
	fwRefContainer<ServerPerfComponent> perf = instance->GetComponent<ServerPerfComponent>();
	// The handler holds a counted reference to the component, which therefore lives as long as the
	// endpoint does. Serialize runs inside each request, so a reader gets the metrics as they are
	// then, not as at set-up.
	instance->GetComponent<HttpServerManager>()->AddEndpoint(
	    "/perf/", [perf](const fwRefContainer<net::HttpRequest>&, fwRefContainer<net::HttpResponse> response) {
		    response->SetHeader("Content-Type", "text/plain; version=0.0.4; charset=utf-8");
		    response->End(perf->Serialize());
	    });
	return true;
}

InitFunction g_perfEndpoint([] { ServerInstanceBase::OnServerCreate.Connect(&AddPerfEndpoint, 1500); });
}
}
