/*
 * Splits an absolute http or https URL into the path that handlers are routed by and the authority
 * that names the host; other targets give nothing.
 */
#include "RequestTarget.h"

#include <array>

namespace net::http1
{
namespace
{
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
	if (text.size() < prefix.size())
	{
		return false;
	}
	for (size_t i = 0; i < prefix.size(); ++i)
	{
		char c = text[i];
		if (c >= 'A' && c <= 'Z')
		{
			c = static_cast<char>(c - 'A' + 'a');
		}
		if (c != prefix[i])
		{
			return false;
		}
	}
	return true;
}
}

std::optional<OriginForm> ToOriginForm(std::string_view target)
{
	std::string_view rest;
	for (std::string_view scheme : std::array<std::string_view, 2>{"http://", "https://"})
	{
		if (StartsWithNoCase(target, scheme))
		{
			rest = target.substr(scheme.size());
			break;
		}
	}
	size_t end = rest.find_first_of("/?");
	std::string_view authority = rest.substr(0, end);
	if (authority.empty())
	{
		return std::nullopt;
	}
	std::string_view pathAndQuery = end == std::string_view::npos ? std::string_view() : rest.substr(end);
	// The path of "http://host" and "http://host?x" is "/".
	std::string path = pathAndQuery.starts_with('/') ? std::string(pathAndQuery) : "/" + std::string(pathAndQuery);
	// The path is a copy, but the authority points into the caller's target and must not outlive
	// it.
	return OriginForm{std::move(path), authority};
}
}
