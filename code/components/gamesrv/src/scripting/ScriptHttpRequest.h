#pragma once

// The request a script hands PERFORM_HTTP_REQUEST_INTERNAL, as JSON:
// {"url", "method" (default GET), "data" (the body, text), "headers" (an
// object of names to values), "followLocation" (default true),
// "responseHeaders" (default false), "timeout" (milliseconds, at most and
// by default 30000)}, and what the script gets back.
//
// Only http:// and https:// URLs are taken: the HTTP client ends the
// process on a file:// URL, and speaks nothing else.

#include "KyExport.h"

#include <chrono>
#include <cstddef>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ky
{
struct ScriptHttpRequest
{
	static constexpr std::chrono::milliseconds kMaxTimeout{30000};

	std::string url;
	std::string method = "GET";
	std::string data;
	std::map<std::string, std::string> headers;
	bool followLocation = true;
	bool responseHeaders = false;
	std::chrono::milliseconds timeout = kMaxTimeout;
};

// The request, or nothing with the reason.
KY_EXPORT std::optional<ScriptHttpRequest> ParseScriptHttpRequest(std::string_view json, std::string* error);

// What the script's callback gets: the status (0 when no response came),
// the body and the headers (when asked for) of a response, the error text
// of a failure or of a status of 400 and above.
struct ScriptHttpResponse
{
	int status = 0;
	std::optional<std::string> body;
	std::optional<std::map<std::string, std::string>> headers;
	std::optional<std::string> error;
};

// How a script's request ended, as the metrics count it: a response came
// (whatever its status), none came (no connection, a time-out, a TLS
// failure), the response was too large, the request waited too long to be
// sent, or its resource stopped first.
enum class ScriptHttpOutcome
{
	Answered,
	Failed,
	TooLarge,
	NotSent,
	Cancelled,
};
inline constexpr const char* kScriptHttpOutcomeNames[] = {"answered", "failed", "too_large", "not_sent", "cancelled"};
inline constexpr size_t kScriptHttpOutcomes = std::size(kScriptHttpOutcomeNames);
}
