#pragma once

// The stream of one started relay worker. The server owns the socket; the
// stream only refers to it. Write, Close and ScheduleCallback may come from
// any thread and reach the "default" loop through the pending-task queue and
// the stream's own wake-up handle.

#include "TcpServer.h"
#include "uvw/Handles.h"

#include <tbb/concurrent_queue.h>

#include <memory>
#include <mutex>

namespace net
{
class ReverseTcpServerStream final : public TcpServerStream
{
public:
	// On the loop thread, with the worker's handle.
	explicit ReverseTcpServerStream(const std::shared_ptr<uvw::TcpHandle>& connection);
	~ReverseTcpServerStream() override;

	void SetPeerAddress(const PeerAddress& address) { m_peerAddress = address; }
	PeerAddress GetPeerAddress() override { return m_peerAddress; }

	void Write(const std::vector<uint8_t>& data, TcpWriteCompletion&& onComplete = {}) override;
	using TcpServerStream::Write;
	void Close() override;
	void ScheduleCallback(TcpScheduledCallback&& callback, bool performInline = false) override;
	void StartConnectionTimeout(uint64_t) override {}

	// Loop thread: a chunk that arrived on the worker.
	void DeliverData(const uint8_t* data, size_t length);

	// Loop thread: the worker's socket has closed.
	void OnWorkerClosed();

private:
	std::shared_ptr<uvw::AsyncHandle> TakeWakeUp();
	std::shared_ptr<uvw::AsyncHandle> CopyWakeUp();
	void Post(TcpScheduledCallback&& task);
	void RunPendingTasks();

	std::weak_ptr<uvw::TcpHandle> m_connection;
	// Written before the stream is handed out; read-only afterwards.
	PeerAddress m_peerAddress;
	// Copied by any thread, cleared on the loop thread; guarded by m_wakeUpMutex.
	std::shared_ptr<uvw::AsyncHandle> m_wakeUp;
	std::mutex m_wakeUpMutex;
	tbb::concurrent_queue<TcpScheduledCallback> m_pending;
	// Keeps the stream alive until its wake-up handle has closed; loop thread.
	fwRefContainer<ReverseTcpServerStream> m_selfUntilWakeUpCloses;
};
}
