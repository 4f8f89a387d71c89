/*
 * Gathers in the shared CurlData what libcurl reports while a transfer runs, and builds the
 * caller's result from it at the end. The write callback feeds the error text, the raw copy and
 * the body sink; RunCompletion then chooses between body and error text, first by the libcurl
 * result and then by the HTTP status.
 */
#include "TransferCallbacks.h"

#include <fmt/printf.h>

#include <chrono>
#include <mutex>

namespace
{
CurlData& Data(void* user)
{
	return **static_cast<std::shared_ptr<CurlData>*>(user);
}
}

size_t OnTransferWrite(char* bytes, size_t size, size_t count, void* user)
{
	CurlData& data = Data(user);
	size_t length = size * count;
	if (data.keepErrorBody)
	{
		long status = 0;
		curl_easy_getinfo(data.easy, CURLINFO_RESPONSE_CODE, &status);
		if (status >= 400)
		{
			data.errorBody.append(bytes, length);
		}
	}
	if (data.keepRawBody)
	{
		// ReadRawBody may copy this string from another thread at the same moment.
		std::lock_guard lock(data.rawBodyMutex);
		data.rawBody.append(bytes, length);
	}
	// Any count other than length makes libcurl end the transfer with a write error; this is how a
	// sink stops it.
	return data.bodySink(bytes, length);
}

size_t OnTransferHeader(char* bytes, size_t size, size_t count, void* user)
{
	CurlData& data = Data(user);
	size_t length = size * count;
	std::string_view line(bytes, length);

	// A status line starts a new response (after a redirect or an interim
	// answer): only the final response's headers are kept.
	if (line.size() >= 5 && line.starts_with("HTTP/"))
	{
		data.responseHeaders->clear();
	}
	size_t colon = line.find(": ");
	if (colon != std::string_view::npos)
	{
		std::string_view value = line.substr(colon + 2);
		// The line still has its CR LF: "Location: /target" with its line end gives the value
		// "/target".
		if (value.size() >= 2)
		{
			value.remove_suffix(2);
		}
		data.responseHeaders->emplace(std::string(line.substr(0, colon)), std::string(value));
	}
	return length;
}

int OnTransferProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t)
{
	CurlData& data = Data(user);
	if (data.progress)
	{
		data.progress(TransferProgress{downloadTotal, downloaded});
	}
	if (data.stallTimeoutMs == 0)
	{
		return 0;
	}
	int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
	                  std::chrono::steady_clock::now().time_since_epoch())
	                  .count();
	if (data.firstProgressNs == 0)
	{
		data.firstProgressNs = now;
	}
	if (downloaded != 0 || downloadTotal != 0)
	{
		return 0;
	}
	// Milliseconds against nanoseconds: a limit of 1000 is 1000000000 here. Returning 1 makes
	// libcurl abort the transfer.
	return data.stallTimeoutMs * 1000000 < now - data.firstProgressNs ? 1 : 0;
}

void RunCompletion(CurlData& data, CURLcode result)
{
	auto completion = std::move(data.completion);
	// A moved-from function may still test as set; clearing it makes a second call return early.
	data.completion = nullptr;
	if (!completion)
	{
		return;
	}
	if (result != CURLE_OK)
	{
		completion(false, fmt::sprintf("%s - CURL error code %d (%s)", data.errorBuffer, static_cast<int>(result),
		                               curl_easy_strerror(result)));
		return;
	}
	long status = 0;
	curl_easy_getinfo(data.easy, CURLINFO_RESPONSE_CODE, &status);
	if (data.responseCode)
	{
		*data.responseCode = static_cast<int>(status);
	}
	if (status < 400)
	{
		completion(true, data.body);
		return;
	}
	std::string suffix = data.keepErrorBody ? fmt::sprintf(": %s", data.errorBody) : std::string();
	completion(false, fmt::sprintf("HTTP %d%s", static_cast<int>(status), suffix));
}
