/*
 * Registers a handler on "/" that keeps its own copy of the target, because it runs after this
 * call has returned.
 */
#include "RootRedirect.h"

#include "files/PlainTextAnswer.h"

namespace ky
{
void AddRootRedirect(HttpServerManager& http, const std::string& resourceName)
{
	const std::string target = "/" + resourceName + "/";
	http.AddEndpoint("/", [target](const fwRefContainer<net::HttpRequest>& request,
	                               fwRefContainer<net::HttpResponse> response) {
		std::string_view path = request->GetPath().view();
		// A query may follow the slash: "/?a=1" redirects as "/" does, "/abc" gets the 404.
		if (path != "/" && path.substr(0, 2) != "/?")
		{
			AnswerPlainText(response, 404, "Not found.");
			return;
		}
		response->SetHeader("Location", target);
		AnswerPlainText(response, 302, "The administration is at " + target + ".");
	});
}
}
