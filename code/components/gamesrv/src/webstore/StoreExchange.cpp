#include "webstore/StoreExchange.h"

#include <fmt/format.h>

namespace ky
{
StoreVerdict JudgeAnswer(const StoreAnswer& answer)
{
	if (answer.tooLarge)
	{
		return {StoreOutcome::Refused, "it is larger than 1 MiB", answer.status};
	}
	if (!answer.answered)
	{
		return {StoreOutcome::Unreachable, answer.error, 0};
	}
	const int status = answer.status;
	std::string text = fmt::format("HTTP {}", status);
	if (status == 401 || status == 403)
	{
		return {StoreOutcome::RefusedSecret, text, status};
	}
	if (status >= 500)
	{
		return {StoreOutcome::Unreachable, text, status};
	}
	if (status >= 200 && status < 300)
	{
		return {StoreOutcome::Accepted, {}, status};
	}
	if (status >= 300 && status < 400)
	{
		return {StoreOutcome::Refused, "a redirection (" + text + "), which is not followed", status};
	}
	return {StoreOutcome::Refused, text, status};
}

std::shared_ptr<HttpRequestHandle> SendToStore(HttpClient& client, const std::string& method,
                                               const StoreAddress& address, const std::string& body,
                                               std::function<void(StoreAnswer)> done)
{
	// Filled on the client's loop by the body sink and the completion, one
	// after the other.
	auto answer = std::make_shared<StoreAnswer>();
	auto status = std::make_shared<int>(0);

	HttpRequestOptions options;
	options.requestHeaders["X-Webstore-Secret"] = address.secret;
	options.caFile = address.caFile;
	options.requestHeaders["Accept"] = "application/json";
	if (!body.empty())
	{
		options.requestHeaders["Content-Type"] = "application/json";
	}
	options.responseCodeOut = status;
	options.timeout = StoreAnswer::kTimeout;
	options.followRedirects = false;
	options.onBodyChunk = [answer](const std::string& piece) {
		if (answer->body.size() + piece.size() > StoreAnswer::kMaxBytes)
		{
			answer->tooLarge = true;
			return false;
		}
		answer->body += piece;
		return true;
	};
	return client.DoMethodRequest(method, address.url + "/queue", body, options,
	                              [answer, status, done = std::move(done)](bool ok, const char* data, size_t length) {
		                              answer->answered = *status != 0;
		                              answer->status = *status;
		                              if (!ok && !answer->answered)
		                              {
			                              answer->error.assign(data, length);
		                              }
		                              done(std::move(*answer));
	                              });
}
}
