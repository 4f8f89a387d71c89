#include "scripting/ScriptHttpRequest.h"

#include "console/IgnoreCase.h"
#include "HttpHeaders.h"

#include <nlohmann/json.hpp>

namespace ky
{
namespace
{
// A header value that is not text is written as its JSON ("1", "true").
std::string HeaderValue(const nlohmann::json& value)
{
	return value.is_string() ? value.get<std::string>() : value.dump();
}
}

std::optional<ScriptHttpRequest> ParseScriptHttpRequest(std::string_view json, std::string* error)
{
	auto document = nlohmann::json::parse(json, nullptr, false);
	if (!document.is_object())
	{
		*error = "the request is not a JSON object";
		return std::nullopt;
	}
	ScriptHttpRequest request;
	auto url = document.find("url");
	if (url == document.end() || !url->is_string())
	{
		*error = "the request has no \"url\" text";
		return std::nullopt;
	}
	request.url = url->get<std::string>();
	if (!StartsWithIgnoreCase(request.url, "http://") && !StartsWithIgnoreCase(request.url, "https://"))
	{
		*error = "only http:// and https:// URLs are requested, not " + request.url;
		return std::nullopt;
	}
	if (auto method = document.find("method"); method != document.end() && method->is_string() &&
	                                           !method->get<std::string>().empty())
	{
		request.method = method->get<std::string>();
		// Anything but a token would be written into the request line as it is.
		if (!net::IsToken(request.method))
		{
			*error = "\"" + request.method + "\" is not an HTTP method";
			return std::nullopt;
		}
	}
	if (auto data = document.find("data"); data != document.end() && data->is_string())
	{
		request.data = data->get<std::string>();
	}
	// Scripts' JSON writers give an empty table as [].
	if (auto headers = document.find("headers"); headers != document.end() && headers->is_object())
	{
		for (const auto& [name, value] : headers->items())
		{
			std::string text = HeaderValue(value);
			// A line break would end the header line and start another one
			// (or the body) of the script's choosing.
			if (name.empty() || name.find_first_of(":\r\n") != std::string::npos ||
			    !net::IsHeaderValue(text))
			{
				*error = "the header \"" + name + "\" has a name or value that cannot be sent";
				return std::nullopt;
			}
			request.headers[name] = std::move(text);
		}
	}
	if (auto follow = document.find("followLocation"); follow != document.end() && follow->is_boolean())
	{
		request.followLocation = follow->get<bool>();
	}
	if (auto headers = document.find("responseHeaders"); headers != document.end() && headers->is_boolean())
	{
		request.responseHeaders = headers->get<bool>();
	}
	if (auto timeout = document.find("timeout"); timeout != document.end() && timeout->is_number())
	{
		double milliseconds = timeout->get<double>();
		if (milliseconds >= 1 && milliseconds < static_cast<double>(ScriptHttpRequest::kMaxTimeout.count()))
		{
			request.timeout = std::chrono::milliseconds(static_cast<int64_t>(milliseconds));
		}
	}
	return request;
}
}
