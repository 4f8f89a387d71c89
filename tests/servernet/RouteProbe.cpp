// A test component that registers a few HTTP prefixes on every server
// instance; each handler answers with the prefix it was registered under,
// so a client can see which one took its request.

#include "HttpServerManager.h"
#include "InitFunction.h"
#include "ServerInstanceBase.h"

#include <string>

namespace
{
InitFunction g_routes([] {
	ky::ServerInstanceBase::OnServerCreate.Connect([](ky::ServerInstanceBase* instance) {
		auto registry = instance->GetComponent<ky::HttpServerManager>();
		for (const char* prefix : {"/", "/info", "/info.json", "/files/"})
		{
			registry->AddEndpoint(prefix, [name = std::string(prefix)](const fwRefContainer<net::HttpRequest>&,
			                                                          fwRefContainer<net::HttpResponse> response) {
				response->End("route " + name);
			});
		}
		return true;
	});
});
}
