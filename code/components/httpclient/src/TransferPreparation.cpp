/*
 * Builds a transfer on the caller's thread: the shared state, an easy handle set up from the
 * request options, and a heap-allocated shared_ptr whose address libcurl carries. That one address
 * is both the handle's private data and the user argument of the callbacks, which is how they find
 * their transfer. OnPrepareTransfer is raised last, so a listener gets a configured handle and can
 * still change it.
 */
#include "TransferPreparation.h"

#include "HttpClientState.h"
#include "TransferCallbacks.h"

#include <fmt/format.h>

namespace
{
// Only these are spoken, on the first request and on every redirect.
constexpr const char* kAllowedProtocols = "http,https";

// libcurl on its own waits minutes for a connection.
constexpr long kConnectTimeoutMs = 10000;
}

std::shared_ptr<CurlData> PrepareTransfer(HttpClientState* state, const std::string& url,
                                          const HttpRequestOptions& options)
{
	CURL* easy = curl_easy_init();
	auto data = std::make_shared<CurlData>();
	data->progress = options.onProgress;
	data->easy = easy;
	data->state = state;
	data->defaultWeight = options.streamWeight;
	data->currentWeight = options.streamWeight;
	data->responseHeaders = options.responseHeadersOut;
	data->responseCode = options.responseCodeOut;
	data->stallTimeoutMs = options.stallTimeout.count();
	data->keepErrorBody = options.keepErrorBody;
	data->keepRawBody = options.keepRawBody;
	data->maxBodySize = options.maxBodySize;

	if (options.onBodyChunk)
	{
		// Returning 0 for a chunk that has bytes stops the transfer with a write error, so the
		// caller's callback ends it by returning false.
		data->bodySink = [onBodyChunk = options.onBodyChunk](const char* bytes, size_t length) -> size_t {
			return onBodyChunk(std::string(bytes, length)) ? length : 0;
		};
	}
	else
	{
		// A raw pointer, because a shared_ptr kept inside the object it owns would never let it
		// go. The sink lives in that object, so the pointer holds as long as the sink.
		data->bodySink = [raw = data.get()](const char* bytes, size_t length) {
			raw->body.append(bytes, length);
			return length;
		};
	}

	// This share keeps the state alive while libcurl holds its address, even after the caller has
	// dropped the request handle.
	data->heapReference = new std::shared_ptr<CurlData>(data);
	void* reference = data->heapReference;

	curl_easy_setopt(easy, CURLOPT_USERAGENT, state->GetUserAgent().c_str());
	curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
	curl_easy_setopt(easy, CURLOPT_PRIVATE, reference);
	curl_easy_setopt(easy, CURLOPT_WRITEDATA, reference);
	curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnTransferWrite);
	curl_easy_setopt(easy, CURLOPT_XFERINFODATA, reference);
	curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnTransferProgress);
	// libcurl leaves progress reports off by default, and the stall limit depends on them as much
	// as onProgress does.
	curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
	curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
	curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(HttpClient::kMaxRedirects));
	curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
	curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, data->errorBuffer);
	curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
	curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
	if (!options.caFile.empty())
	{
		// The folder of authorities libcurl was built with would count as
		// well as the file otherwise.
		curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());
		curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
	}
	curl_easy_setopt(easy, CURLOPT_STREAM_WEIGHT, static_cast<long>(options.streamWeight));
	if (options.responseHeadersOut)
	{
		curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnTransferHeader);
		curl_easy_setopt(easy, CURLOPT_HEADERDATA, reference);
	}
	for (const auto& [name, value] : options.requestHeaders)
	{
		// curl_slist_append copies the text, so the temporary may go, but libcurl uses the list
		// itself during the transfer; hence it is kept in data.
		data->headerList = curl_slist_append(data->headerList, fmt::format("{}: {}", name, value).c_str());
	}
	curl_easy_setopt(easy, CURLOPT_HTTPHEADER, data->headerList);
	if (options.forceIpv4)
	{
		curl_easy_setopt(easy, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
	}
	if (options.maxBodySize != 0)
	{
		curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodySize));
	}
	curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
	curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
	curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
	if (options.timeout.count() > 0)
	{
		curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
	}

	state->GetClient()->OnPrepareTransfer(easy, url);
	return data;
}

void SetRequestBody(CurlData& data, std::string body)
{
	// libcurl does not copy post fields. The body must be in its final place before its address is
	// taken, and must not change until the transfer ends.
	data.requestBody = std::move(body);
	curl_easy_setopt(data.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.requestBody.size()));
	curl_easy_setopt(data.easy, CURLOPT_POSTFIELDS, data.requestBody.c_str());
}
