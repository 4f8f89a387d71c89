#pragma once

// One request to the webstore: GET {url}/queue or DELETE {url}/queue with
// the header "X-Webstore-Secret", and what came of it. The answer is cut
// at 1 MiB (and then refused), every request ends within 10 seconds, and
// redirections are not followed: the secret goes to the store's own
// address alone. An https store's certificate is checked, against the
// operator's authority file when one is named, the system's otherwise.
//
// Threads: sent from any thread; `done` runs on the HTTP client's loop.

#include "webstore/StoreAddress.h"
#include "webstore/StoreHealth.h"

#include "HttpClient.h"
#include "KyExport.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace ky
{
struct StoreAnswer
{
	static constexpr size_t kMaxBytes = 1024 * 1024;
	static constexpr std::chrono::seconds kTimeout{10};

	// Whether a status came back; the transport's error when not.
	bool answered = false;
	int status = 0;
	std::string error;
	std::string body;
	bool tooLarge = false;
};

struct StoreVerdict
{
	StoreOutcome outcome = StoreOutcome::Accepted;
	std::string reason;
	int status = 0;
};

KY_EXPORT StoreVerdict JudgeAnswer(const StoreAnswer& answer);

KY_EXPORT std::shared_ptr<HttpRequestHandle> SendToStore(HttpClient& client, const std::string& method,
                                                         const StoreAddress& address, const std::string& body,
                                                         std::function<void(StoreAnswer)> done);
}
