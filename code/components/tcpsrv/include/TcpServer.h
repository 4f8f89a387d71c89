#pragma once

// The two abstract types all TCP code is written against: net::TcpServer, a
// source of new connections, and net::TcpServerStream, one connection. The
// libuv listener, the port multiplexer and the TLS server implement them and
// nest freely (TLS on a multiplexer child on a libuv listener).
//
// Stream contract kept by every implementation:
// - the read callback runs on the stream's loop thread, once per received
//   chunk, in arrival order, never concurrently for one stream;
// - the close callback runs once, after the connection ended for any reason;
// - Write, Close and ScheduleCallback may be called from any thread; writes
//   from one thread reach the peer in call order;
// - a write completion is called exactly once: true when every byte of that
//   write, and of every write before it, was handed to the socket (so an
//   empty write's completion tells that the output has drained), false when
//   the write failed or was dropped because the connection is gone;
// - StartConnectionTimeout, the head deadline and GetPeerAddress are called
//   on the loop thread.

#include "KyExport.h"
#include "PeerAddress.h"
#include "fwRefCountable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace net
{
class TcpServerStream;

using TcpConnectionCallback = std::function<void(fwRefContainer<TcpServerStream>)>;
using TcpReadCallback = std::function<void(const std::vector<uint8_t>&)>;
using TcpCloseCallback = std::function<void()>;
using TcpWriteCompletion = std::move_only_function<void(bool)>;
using TcpScheduledCallback = std::move_only_function<void()>;

// A counted hold on a stream's read callback. Every read takes one, so a
// copy must not allocate: this one shares the stored callback, which stays
// callable while a read runs, even when the read replaces it.
class TcpReadCallbackRef
{
public:
	TcpReadCallbackRef() = default;
	explicit TcpReadCallbackRef(std::shared_ptr<const TcpReadCallback> callback) : m_callback(std::move(callback)) {}

	explicit operator bool() const { return m_callback != nullptr; }
	void operator()(const std::vector<uint8_t>& bytes) const { (*m_callback)(bytes); }

private:
	std::shared_ptr<const TcpReadCallback> m_callback;
};

class KY_EXPORT TcpServer : public fwRefCountable
{
public:
	// Not locked: set it before the server can deliver a connection.
	void SetConnectionCallback(const TcpConnectionCallback& callback) { m_connectionCallback = callback; }
	const TcpConnectionCallback& GetConnectionCallback() const { return m_connectionCallback; }

protected:
	TcpServer() = default;

private:
	TcpConnectionCallback m_connectionCallback;
};

class KY_EXPORT TcpServerStream : public fwRefCountable
{
public:
	~TcpServerStream() override;

	virtual PeerAddress GetPeerAddress() = 0;

	// The forms differ only in how the bytes arrive; the base chains them
	// down to the vector form, so an implementation needs only that one.
	virtual void Write(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete = {});
	virtual void Write(std::vector<uint8_t>&& data, TcpWriteCompletion&& onComplete = {});
	virtual void Write(const std::vector<uint8_t>& data, TcpWriteCompletion&& onComplete = {}) = 0;
	virtual void Write(std::string&& data, TcpWriteCompletion&& onComplete = {});
	virtual void Write(const std::string& data, TcpWriteCompletion&& onComplete = {});

	// Whether SendFile moves file bytes to the socket in the kernel; false
	// for streams that must transform what they send (TLS).
	virtual bool CanSendFile() { return false; }

	// Whether the peer's bytes come through TLS, which is what a session
	// cookie's Secure attribute depends on.
	virtual bool IsEncrypted() { return false; }

	// Sends `length` bytes of the open file from `offset`, after every write
	// made before it and before every write made after it. The descriptor
	// must stay open until the completion runs. The base fails the write.
	virtual void SendFile(int descriptor, uint64_t offset, uint64_t length, TcpWriteCompletion&& onComplete = {});

	// Closes once the output has left, then reads and drops what the peer
	// still sends for a bounded time, so that a peer still sending reads the
	// output instead of a reset.
	virtual void Close() = 0;

	// Close, for a caller whose protocol says the peer sends nothing more
	// (it asked for the close after a request read whole): nothing is left
	// to drain, so the socket closes as soon as its output has left.
	virtual void CloseWithNothingMoreToRead() { Close(); }

	// Runs the callback on the stream's loop thread: at once when
	// `performInline` and already there, otherwise queued. The base runs it
	// at once on the calling thread.
	virtual void ScheduleCallback(TcpScheduledCallback&& callback, bool performInline = false);

	// Restarts the idle timer once with `milliseconds`.
	virtual void StartConnectionTimeout(uint64_t milliseconds) = 0;

	// The head deadline: from the first start, the connection has the head
	// time-out of its manager to reach EndHeadDeadline, however much it reads
	// or writes meanwhile, or it is closed. A start while the deadline runs
	// leaves it running, so it counts from the first byte; the end stops it.
	// Each user of a connection covers what it waits for: the multiplexer the
	// bytes that decide the protocol, TLS its handshake, HTTP/1.1 each
	// request head. Streams without timers (a relay's) ignore both.
	virtual void StartHeadDeadline() {}
	virtual void EndHeadDeadline() {}

	// Runs OnFirstSetReadCallback when the stream had no read callback before.
	void SetReadCallback(const TcpReadCallback& callback);
	void SetCloseCallback(const TcpCloseCallback& callback);
	// The same, keeping the caller's callback instead of a copy: a callback
	// that holds references is stored outside the function object, so each
	// copy would allocate.
	void SetReadCallback(TcpReadCallback&& callback);
	void SetCloseCallback(TcpCloseCallback&& callback);

protected:
	virtual void OnFirstSetReadCallback() {}

	TcpReadCallbackRef GetReadCallback();
	TcpCloseCallback GetCloseCallback();

	// Runs the close callback at most once: takes it out, then calls it.
	void RunCloseCallbackOnce();

private:
	// Empty when no read callback is set: an empty callback is never stored.
	std::shared_ptr<const TcpReadCallback> m_readCallback;
	TcpCloseCallback m_closeCallback;
	// Guards both callbacks; owned by the stream, taken by any thread that
	// sets or copies a callback. Callbacks are never called under it.
	std::shared_mutex m_callbackLock;
};

class KY_EXPORT TcpServerFactory : public fwRefCountable
{
public:
	// Empty when no server could be made.
	virtual fwRefContainer<TcpServer> CreateServer(const PeerAddress& address) = 0;
};
}
