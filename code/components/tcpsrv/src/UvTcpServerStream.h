#pragma once

// One accepted TCP connection of the libuv server. All socket work runs on
// the worker loop thread that accepted it ("the loop thread"); writes,
// closes and scheduled callbacks from other threads go through the pending
// queue, woken through the worker loop's own callback queue. An idle timer closes the connection after the
// connection time-out without reads or writes; a write timer resets it,
// dropping what is queued, when the peer has taken none of the written data
// for the connection time-out (reads from that peer do not keep such a
// connection open: it would hold the answers in memory); a head timer, run
// by the stream's users while they wait for a protocol or a request head,
// closes it at the head deadline however its bytes trickle in.
//
// While the stream runs one of its own callbacks (a read, the queued work),
// writes made on the loop thread are gathered and leave in one socket write
// once the outermost callback returns, and work scheduled for later from the
// loop thread runs then instead of waking the loop: a request answered from
// its read callback costs one system call for the answer, however many
// pieces it was written in.

#include "TcpServer.h"
#include "UvLoopManager.h"
#include "UvTcpFileSend.h"
#include "uvw/Handles.h"

#include <tbb/concurrent_queue.h>

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace net
{
class UvTcpChildServer;
struct AcceptedSocket;

class UvTcpServerStream final : public TcpServerStream
{
public:
	UvTcpServerStream(UvTcpChildServer* server, uint64_t connectionTimeoutMs, uint64_t headTimeoutMs);
	~UvTcpServerStream() override;

	// Opens `client` on the socket the accept loop handed over through the
	// worker pipe, asks the manager's OnConnectionAttempt and sets the stream
	// up. False: refused or failed; the socket is closed either way.
	bool Accept(uvw::PipeHandle& pipe, const AcceptedSocket& accepted, std::shared_ptr<uvw::TcpHandle>&& client);

	// Once the connection callback has set the stream up: reads what the
	// peer sent already, which is then answered without a turn of the loop
	// waiting for the socket to be reported readable. False only when the
	// socket held nothing yet.
	bool ReadWaiting();

	PeerAddress GetPeerAddress() override;

	void Write(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete = {}) override;
	void Write(std::vector<uint8_t>&& data, TcpWriteCompletion&& onComplete = {}) override;
	void Write(const std::vector<uint8_t>& data, TcpWriteCompletion&& onComplete = {}) override;
	void Write(std::string&& data, TcpWriteCompletion&& onComplete = {}) override;
	void Write(const std::string& data, TcpWriteCompletion&& onComplete = {}) override;

	// Plain sockets send files with sendfile(2) (UvTcpFileSend.h); writes
	// made while a file is being sent wait for it, in order.
	bool CanSendFile() override { return true; }
	void SendFile(int descriptor, uint64_t offset, uint64_t length, TcpWriteCompletion&& onComplete = {}) override;

	void Close() override;
	void CloseWithNothingMoreToRead() override;
	void ScheduleCallback(TcpScheduledCallback&& callback, bool performInline = false) override;
	void StartConnectionTimeout(uint64_t milliseconds) override;
	void StartHeadDeadline() override;
	void EndHeadDeadline() override;

	// Teardown of the whole server, on the loop thread: closes the socket at
	// once (no orderly shutdown) and forgets the worker endpoint.
	void CloseForTeardown();

private:
	bool IsLoopThread() const { return std::this_thread::get_id() == m_loopThread; }

	// Loop thread, inside one of the stream's callbacks: appends the bytes to
	// the gathered write. False when the write must take the direct path.
	bool Gather(const void* data, size_t size, TcpWriteCompletion& onComplete);
	// Runs `function` as one of the stream's callbacks, then the work it
	// deferred, then writes what was gathered.
	template<typename TFunction>
	void RunGathered(TFunction&& function);
	void RunDeferredAndFlush();
	void FlushGathered();

	void WriteInternal(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete);
	void DoWrite(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete);
	// The socket write itself, with the write and idle timers.
	void SubmitWrite(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete);
	void HandleRead(const uvw::DataEvent& event);
	void StartFileSend(int descriptor, uint64_t offset, uint64_t length, TcpWriteCompletion&& onComplete);
	void OnFileSendFinished(bool success);
	// Ends a file send and the writes held behind it, all failed.
	void DropFileSend();
	void HandleWriteCompleted();
	// False when the loop can make no timer.
	bool MakeWriteTimer();
	void OnWriteTimer();
	// Bytes of the issued writes the socket has taken so far.
	uint64_t OutputTaken() const;
	void ProcessPendingCallbacks();
	// Pushes work for the loop thread; false once the close sequence began.
	bool Enqueue(TcpScheduledCallback&& callback);
	// How the close sequence ends the socket: after what is queued, at once,
	// or at once with a reset that also drops what the kernel still holds.
	enum class CloseMode
	{
		Flush,
		Immediate,
		Reset,
	};
	void CloseBody(CloseMode mode);
	void CloseClient(CloseMode mode);
	void RestartIdleTimer();
	void ArmIdleTimer(uint64_t milliseconds);
	void OnIdleTimer();
	// Starts the head timer for a running head deadline, if it waits.
	void ArmHeadTimer();

	// The worker endpoint; cleared by teardown. Loop thread only.
	UvTcpChildServer* m_server;
	// Loop thread only; empty before Accept and from the close sequence on.
	std::shared_ptr<uvw::TcpHandle> m_client;
	// The worker loop: its callback queue wakes the stream for work that
	// other threads queue.
	fwRefContainer<UvLoopHolder> m_loop;
	// Guarded by m_wakeLock: set from accept until the close sequence, which
	// clears it exclusively; other threads queue work only while it is set.
	bool m_acceptsWork = false;
	// Owned by the stream: shared by writers on any thread, exclusive only
	// for the close sequence on the loop thread.
	std::shared_mutex m_wakeLock;
	// A wake-up of the loop for this stream is queued and has not yet begun
	// draining; set by any thread, cleared on the loop thread.
	std::atomic<bool> m_wakePending{false};
	// Loop thread only; the write timer exists from the first write that had
	// to wait for the socket and runs while writes are pending.
	std::shared_ptr<uvw::TimerHandle> m_writeTimer;
	// Loop thread only: bytes handed to socket writes, and how many of them
	// the socket had taken when the write timer last started.
	uint64_t m_bytesIssued = 0;
	uint64_t m_takenAtWriteTimer = 0;
	std::shared_ptr<uvw::TimerHandle> m_idleTimer;
	// Loop thread only; made when a head deadline first outlasts the
	// callback that started it, which a head read whole never does.
	std::shared_ptr<uvw::TimerHandle> m_headTimer;
	// Loop thread only: whether the head deadline runs, and when it ends
	// (loop time, ms).
	bool m_headDeadlineRuns = false;
	uint64_t m_headDeadline = 0;
	// Writes issued whose completion has not been seen; changed on the loop.
	std::atomic<int64_t> m_pendingWrites{0};
	// Filled by any thread, drained on the loop thread.
	tbb::concurrent_queue<TcpScheduledCallback> m_pendingCallbacks;
	std::thread::id m_loopThread;
	// Loop thread only: the gathered write (see the top of this file).
	int m_gatherDepth = 0;
	std::vector<char> m_gathered;
	std::vector<TcpWriteCompletion> m_gatheredCompletions;
	// Allocates only once work is deferred, not as every stream is made.
	std::vector<TcpScheduledCallback> m_deferred;
	// Loop thread only, in loop time (ms): reads and writes only move the
	// idle deadline; the timer is restarted when it fires early or must fire
	// sooner, not on every read and write.
	uint64_t m_idleDeadline = 0;
	uint64_t m_idleTimerDue = 0;
	// Loop thread only: reused for every read.
	std::vector<uint8_t> m_readBytes;
	// Loop thread only: the file being sent, and the writes (and files)
	// made after it, which leave once it is done.
	struct HeldWrite
	{
		std::unique_ptr<char[]> data;
		size_t size = 0;
		TcpWriteCompletion onComplete;
		// A file, when descriptor is not -1.
		int descriptor = -1;
		uint64_t offset = 0;
		uint64_t length = 0;
	};
	std::unique_ptr<UvTcpFileSend> m_fileSend;
	bool m_fileSendStarted = false;
	std::vector<HeldWrite> m_heldWrites;
	// Loop thread only.
	bool m_closing = false;
	// The peer ended its side, the socket failed or the protocol says the
	// peer sends nothing more: there is nothing to drain at the close.
	bool m_peerEnded = false;
	uint64_t m_connectionTimeoutMs;
	uint64_t m_headTimeoutMs;
	PeerAddress m_peer;
};
}
