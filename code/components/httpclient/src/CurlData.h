#pragma once

// The state of one transfer. Shared: the request handle holds one
// reference, and a second one lives on the heap as the easy handle's
// private pointer (CURLOPT_PRIVATE) for as long as the easy handle exists,
// so a submitted transfer runs to its end after the caller dropped the
// handle.
//
// Ownership of the easy handle moves with `phase`: the preparing thread
// owns it while Prepared; once Submitted it belongs to the loop thread;
// whoever moves it to Finished cleans it up. Fields below `loop thread
// only` are never touched elsewhere after Submit.

#include "HttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class HttpClientState;

struct CurlData
{
	enum Phase : int
	{
		Prepared,
		Submitted,
		Finished,
	};

	~CurlData()
	{
		if (headerList)
		{
			curl_slist_free_all(headerList);
		}
	}

	// CURLOPT_POSTFIELDS points into it, so it lives as long as the transfer.
	std::string requestBody;
	ManualHttpRequestHandle::CompletionHandler completion;
	// Takes received body bytes; returns how many it consumed.
	std::function<size_t(const char* data, size_t length)> bodySink;
	// Runs once right before the completion (and when a transfer is
	// cancelled or dropped): the file download closes its file here.
	std::function<void()> preCompletion;
	std::function<void(const TransferProgress&)> progress;
	std::string body;
	char errorBuffer[CURL_ERROR_SIZE] = {};
	CURL* easy = nullptr;
	HttpClientState* state = nullptr;
	curl_slist* headerList = nullptr;

	int defaultWeight = 16;
	std::atomic<int> currentWeight{16};

	std::shared_ptr<HttpResponseHeaders> responseHeaders;
	std::shared_ptr<int> responseCode;

	int64_t stallTimeoutMs = 0;
	int64_t firstProgressNs = 0;
	uint64_t maxBodySize = 0;

	std::string errorBody;
	// Appended on the loop thread, copied by ReadRawBody on any thread.
	std::string rawBody;
	std::mutex rawBodyMutex;

	bool keepErrorBody = false;
	bool keepRawBody = false;

	// When set at preparation the request fails with this text without a
	// transfer (the download target could not be created).
	std::string failure;

	std::atomic<int> phase{Prepared};
	// Set by Cancel on any thread: no callback of the transfer runs after it.
	std::atomic<bool> cancelRequested{false};

	// Loop thread only: the easy handle is in the multi handle, and the
	// socket libcurl last asked to watch for it.
	bool inMulti = false;
	curl_socket_t socket = CURL_SOCKET_BAD;

	// The heap reference registered as the easy handle's private pointer.
	std::shared_ptr<CurlData>* heapReference = nullptr;
};
