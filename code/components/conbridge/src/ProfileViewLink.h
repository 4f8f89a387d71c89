#pragma once

// The HTTP side of the bridge's port: the last profile that `profiler view`
// showed, as "/profileData.json", and the link that opens it in the hosted
// developer-tools front end.

#include "HttpServer.h"
#include "MultiplexTcpServer.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace conbridge
{
// The request line must end in an 8-byte version ("HTTP/1.1"); a first line
// shorter than that is refused.
net::MultiplexPatternMatchResult MatchHttpRequest(const std::vector<uint8_t>& bytes);

// The profile the route serves, "null" before any view. Any thread.
void StoreViewedProfile(const nlohmann::json& profile);
std::string StoredProfileText();

// The front end's page with the route of this port as the timeline to load.
std::string ProfileViewUrl(const std::string& devToolsUrl);

class ProfileRouteHandler final : public net::HttpHandler
{
public:
	bool HandleRequest(fwRefContainer<net::HttpRequest> request, fwRefContainer<net::HttpResponse> response) override;
};

// Makes the HTTP child the multiplexer's first child and hooks the view
// event of every resource manager created from now on.
void StartProfileViewLink(const fwRefContainer<net::MultiplexTcpServer>& multiplexer);
}
