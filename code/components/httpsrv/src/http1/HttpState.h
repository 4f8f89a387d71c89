#pragma once

// What a connection shares with every response made on it: whether a
// request is being answered (while it is, no further head is parsed, so
// pipelined requests are answered strictly in order, and a peer that reads
// nothing holds at most one answer queued), and the connection
// itself, through which the response that ends has the bytes waiting in
// the buffer parsed.

#include <atomic>
#include <memory>
#include <mutex>

namespace net::http1
{
class Http1Connection;

struct HttpState
{
	// Set by the network thread when a request is dispatched; cleared once
	// that request's answer has ended and its bytes have left for the
	// socket, unless that answer closes the connection.
	std::atomic<bool> outstanding{false};

	// The connection to re-parse once the outstanding request ends; emptied
	// when the connection closes, which breaks the loop connection -> state
	// -> connection. Guarded by `mutex`, which is held only to copy, set or
	// clear it, never while the connection runs.
	std::shared_ptr<Http1Connection> reparse;
	std::mutex mutex;
};
}
