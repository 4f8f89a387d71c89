#pragma once

// What a connection shares with every response made on it: whether a
// request is being answered (while it is, no further head is parsed, so
// pipelined requests are answered strictly in order), and how the response
// that ends asks the connection to parse what waits in its buffer.

#include <atomic>
#include <functional>
#include <mutex>

namespace net::http1
{
struct HttpState
{
	// Set by the network thread when a request is dispatched; cleared by
	// that request's End, on whatever thread the handler ends it.
	std::atomic<bool> outstanding{false};

	// Runs the connection's read step again with no new bytes. Emptied when
	// the connection closes. Guarded by `mutex`, which is held only to copy,
	// set or clear it, never while it runs.
	std::function<void()> reparse;
	std::mutex mutex;
};
}
