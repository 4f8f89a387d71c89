#include "RootRedirect.h"

namespace ky
{
namespace
{
void Answer(const fwRefContainer<net::HttpResponse>& response, int status, std::string text)
{
	response->SetStatusCode(status);
	response->SetHeader("Content-Type", "text/plain; charset=utf-8");
	response->End(std::move(text));
}
}

void AddRootRedirect(HttpServerManager& http, const std::string& resourceName)
{
	const std::string target = "/" + resourceName + "/";
	http.AddEndpoint("/", [target](const fwRefContainer<net::HttpRequest>& request,
	                               fwRefContainer<net::HttpResponse> response) {
		std::string_view path = request->GetPath().view();
		if (path != "/" && path.substr(0, 2) != "/?")
		{
			Answer(response, 404, "Not found.");
			return;
		}
		response->SetHeader("Location", target);
		Answer(response, 302, "The administration is at " + target + ".");
	});
}
}
