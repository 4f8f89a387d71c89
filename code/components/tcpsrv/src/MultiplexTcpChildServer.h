#pragma once

// A multiplexer child and the stream it hands to its user. The wrapper
// stream forwards everything to the accepted connection it wraps and replays
// the bytes the multiplexer matched on as its first read.

#include "MultiplexTcpServer.h"
#include "TcpServer.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace net
{
class MultiplexTcpChildServerStream;

class MultiplexTcpChildServer final : public TcpServer
{
public:
	explicit MultiplexTcpChildServer(const MultiplexPatternFunction& pattern) : m_pattern(pattern) {}

	MultiplexPatternMatchResult Match(const std::vector<uint8_t>& bytes) const { return m_pattern(bytes); }

	void HandOver(const fwRefContainer<TcpServerStream>& stream, std::vector<uint8_t>&& firstBytes);

private:
	MultiplexPatternFunction m_pattern;
};

class MultiplexTcpChildServerStream final : public TcpServerStream
{
public:
	MultiplexTcpChildServerStream(MultiplexTcpChildServer* server, const fwRefContainer<TcpServerStream>& stream);

	void SetFirstBytes(std::vector<uint8_t>&& bytes) { m_firstBytes = std::move(bytes); }
	// Sets the wrapped stream's callbacks to this wrapper and holds the
	// wrapper open; after construction, since both hold references to it.
	void Attach();

	PeerAddress GetPeerAddress() override;
	void Write(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete = {}) override;
	void Write(std::vector<uint8_t>&& data, TcpWriteCompletion&& onComplete = {}) override;
	void Write(const std::vector<uint8_t>& data, TcpWriteCompletion&& onComplete = {}) override;
	void Write(std::string&& data, TcpWriteCompletion&& onComplete = {}) override;
	void Write(const std::string& data, TcpWriteCompletion&& onComplete = {}) override;
	bool CanSendFile() override;
	bool IsEncrypted() override;
	void SendFile(int descriptor, uint64_t offset, uint64_t length, TcpWriteCompletion&& onComplete = {}) override;
	void Close() override;
	void CloseWithNothingMoreToRead() override;
	void ScheduleCallback(TcpScheduledCallback&& callback, bool performInline = false) override;
	void StartConnectionTimeout(uint64_t milliseconds) override;
	void StartHeadDeadline() override;
	void EndHeadDeadline() override;

protected:
	void OnFirstSetReadCallback() override;

private:
	// The wrapped stream while the wrapper is open, else null. Every read,
	// write and timer call of the connection comes through here: a flag
	// read, not a lock and a counted copy. The caller's reference to the
	// wrapper keeps the wrapped stream alive for the call.
	TcpServerStream* Open() const { return m_closed.load() ? nullptr : m_wrapped.GetRef(); }
	void DeliverFirstBytes(const TcpReadCallbackRef& callback);
	void OnWrappedRead(const std::vector<uint8_t>& bytes);
	void HandleClose();

	// Set once, at construction; released with the wrapper, so a call that
	// read it before the close still has it.
	const fwRefContainer<TcpServerStream> m_wrapped;
	// Raised by the first close handling, on any thread: from then on the
	// wrapper forwards nothing and fails its writes.
	std::atomic<bool> m_closed{false};
	// Guards m_openHold; owned by the wrapper, taken at hand-over and at the
	// close handling, which any thread may run.
	std::mutex m_openHoldLock;
	// The wrapper's own reference from hand-over until its close handling,
	// so a wrapper its user let go of lives until the connection ends. Kept
	// by the wrapper rather than in a set of the child: every worker thread
	// would take the child's one lock twice per connection.
	fwRefContainer<MultiplexTcpChildServerStream> m_openHold;
	// Connection loop thread only: set and read there (the user sets the read
	// callback from the child's connection callback).
	std::vector<uint8_t> m_firstBytes;
	bool m_firstBytesPending = false;
	// Held until the wrapper closes, so the child outlives its open streams.
	fwRefContainer<MultiplexTcpChildServer> m_server;
};
}
