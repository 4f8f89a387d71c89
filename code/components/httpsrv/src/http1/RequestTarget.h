#pragma once

// The absolute form of a request target ("http://host:port/info.json?x"),
// which clients send through proxies and which a server must accept
// (RFC 9112, 3.2.2). Handlers are routed by path, so the server answers such
// a request as the origin form ("/info.json?x") and takes the target's
// authority as the request's host, ignoring any Host line.

#include <optional>
#include <string>
#include <string_view>

namespace net::http1
{
struct OriginForm
{
	std::string path;
	std::string_view authority;
};

// Empty for a target that is not an http or https URL with an authority
// (origin form, "*", or anything else: those stay as they came).
std::optional<OriginForm> ToOriginForm(std::string_view target);
}
