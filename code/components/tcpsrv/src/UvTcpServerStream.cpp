// Close sequence, in order: stop taking work under the wake-up lock (from
// then on other threads drop theirs), run what was queued before (so queued
// writes still reach the socket), close the timers and stop delivering
// reads. The socket then goes to its worker endpoint, which shuts it down
// for writing once the output has left and reads and drops what the peer
// still sends until the peer ends or a bound is reached (UvTcpDrain.h).

#include "UvTcpServerStream.h"

#include "TcpServerManager.h"
#include "UvTcpServer.h"
#include "WriteCompletionGuard.h"

#include <climits>
#include <cstring>
#include <mutex>

namespace net
{
namespace
{
std::unique_ptr<char[]> CopyBytes(const void* source, size_t size)
{
	std::unique_ptr<char[]> copy(new char[size > 0 ? size : 1]);
	if (size > 0)
	{
		std::memcpy(copy.get(), source, size);
	}
	return copy;
}

// A gathered write larger than this gives its storage back once written.
constexpr size_t kKeptGatherCapacity = 64 * 1024;
}

UvTcpServerStream::UvTcpServerStream(UvTcpChildServer* server, uint64_t connectionTimeoutMs, uint64_t headTimeoutMs)
    : m_server(server), m_loop(server->GetLoop()), m_loopThread(std::this_thread::get_id()),
      m_connectionTimeoutMs(connectionTimeoutMs), m_headTimeoutMs(headTimeoutMs)
{
}

// The worker endpoint's set holds the stream until its close sequence has
// closed every handle, so no handle is left open here.
UvTcpServerStream::~UvTcpServerStream() = default;

bool UvTcpServerStream::Accept(uvw::PipeHandle& pipe, const AcceptedSocket& accepted,
                               std::shared_ptr<uvw::TcpHandle>&& client)
{
	if (pipe.AcceptSent(accepted.socket, *client) != 0)
	{
		client->Close();
		return false;
	}

	m_peer = PeerAddress(reinterpret_cast<const sockaddr*>(accepted.peer), sizeof(accepted.peer));

	TcpServerManager* manager = m_server->GetServer()->GetManager();
	if (!manager->OnConnectionAttempt(m_peer))
	{
		client->CloseReset();
		return false;
	}
	// From here on the peer is counted: however the socket closes, on a
	// failure below or at the end of the connection, the count is released.
	PeerAddress peer = m_peer;
	client->On<uvw::CloseEvent>(
	    [manager, peer](uvw::CloseEvent&, uvw::TcpHandle&) { manager->OnConnectionClosed(peer); });

	// The listeners point at the stream without a reference, so each fits
	// its function without an allocation: the worker endpoint's set holds
	// the stream until its close sequence, which clears them first.
	UvTcpServerStream* stream = this;
	auto loop = client->GetLoop();

	// The write timer is made when a write first waits for the socket: most
	// connections never need one.
	m_idleTimer = loop->Resource<uvw::TimerHandle>();
	if (!m_idleTimer)
	{
		client->Close();
		return false;
	}
	m_idleTimer->On<uvw::TimerEvent>([stream](uvw::TimerEvent&, uvw::TimerHandle&) { stream->OnIdleTimer(); });

	// No-delay comes from the listener (UvTcpServer::Listen).
	m_client = std::move(client);

	{
		std::unique_lock lock(m_wakeLock);
		m_acceptsWork = true;
	}

	m_client->On<uvw::DataEvent>([stream](uvw::DataEvent& data, uvw::TcpHandle&) {
		if (!stream->m_closing)
		{
			stream->RunGathered([&] { stream->HandleRead(data); });
		}
	});
	m_client->On<uvw::EndEvent>([stream](uvw::EndEvent&, uvw::TcpHandle&) {
		stream->m_peerEnded = true;
		if (!stream->m_closing)
		{
			stream->Close();
		}
	});
	m_client->On<uvw::ErrorEvent>([stream](uvw::ErrorEvent&, uvw::TcpHandle&) {
		stream->m_peerEnded = true;
		if (!stream->m_closing)
		{
			stream->Close();
		}
	});
	m_client->ReadStart();
	RestartIdleTimer();
	return true;
}

bool UvTcpServerStream::ReadWaiting()
{
	fwRefContainer<UvTcpServerStream> self(this);
	// A stream its connection callback closed has nothing to read: no miss.
	return !m_client || m_closing || m_client->ReadWaiting();
}

PeerAddress UvTcpServerStream::GetPeerAddress()
{
	// A connected socket's peer never changes: the address read at accept
	// serves every later request without a system call.
	return m_client ? m_peer : PeerAddress{};
}

void UvTcpServerStream::HandleRead(const uvw::DataEvent& event)
{
	const auto* data = reinterpret_cast<const uint8_t*>(event.data);
	m_readBytes.assign(data, data + event.length);
	RestartIdleTimer();

	auto callback = GetReadCallback();
	if (callback)
	{
		callback(m_readBytes);
	}
}

void UvTcpServerStream::RestartIdleTimer()
{
	if (!m_idleTimer)
	{
		return;
	}
	m_idleDeadline = uv_now(m_idleTimer->RawHandle()->loop) + m_connectionTimeoutMs;
	if (!m_idleTimer->Active() || m_idleDeadline < m_idleTimerDue)
	{
		ArmIdleTimer(m_connectionTimeoutMs);
	}
}

void UvTcpServerStream::ArmIdleTimer(uint64_t milliseconds)
{
	m_idleTimerDue = uv_now(m_idleTimer->RawHandle()->loop) + milliseconds;
	m_idleTimer->Start(milliseconds, 0);
}

void UvTcpServerStream::OnIdleTimer()
{
	uint64_t now = uv_now(m_idleTimer->RawHandle()->loop);
	if (now < m_idleDeadline)
	{
		ArmIdleTimer(m_idleDeadline - now);
		return;
	}
	// While output waits, the write timer decides: a graceful close would
	// keep the queued data, and the socket, for the linger time-out.
	if (m_pendingWrites > 0)
	{
		ArmIdleTimer(m_connectionTimeoutMs);
		return;
	}
	Close();
}

void UvTcpServerStream::Write(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete)
{
	if (!Gather(data.get(), size, onComplete))
	{
		WriteInternal(std::move(data), size, std::move(onComplete));
	}
}

void UvTcpServerStream::Write(std::vector<uint8_t>&& data, TcpWriteCompletion&& onComplete)
{
	if (!Gather(data.data(), data.size(), onComplete))
	{
		WriteInternal(CopyBytes(data.data(), data.size()), data.size(), std::move(onComplete));
	}
}

void UvTcpServerStream::Write(const std::vector<uint8_t>& data, TcpWriteCompletion&& onComplete)
{
	if (!Gather(data.data(), data.size(), onComplete))
	{
		WriteInternal(CopyBytes(data.data(), data.size()), data.size(), std::move(onComplete));
	}
}

void UvTcpServerStream::Write(std::string&& data, TcpWriteCompletion&& onComplete)
{
	if (!Gather(data.data(), data.size(), onComplete))
	{
		WriteInternal(CopyBytes(data.data(), data.size()), data.size(), std::move(onComplete));
	}
}

void UvTcpServerStream::Write(const std::string& data, TcpWriteCompletion&& onComplete)
{
	if (!Gather(data.data(), data.size(), onComplete))
	{
		WriteInternal(CopyBytes(data.data(), data.size()), data.size(), std::move(onComplete));
	}
}

void UvTcpServerStream::WriteInternal(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete)
{
	WriteCompletionGuard completion(std::move(onComplete));

	if (IsLoopThread())
	{
		if (m_client && !m_closing)
		{
			DoWrite(std::move(data), size, completion.Release());
		}
		return;
	}

	// Runs only while the socket exists; a write queued before the close
	// sequence began is still written before the shutdown.
	fwRefContainer<UvTcpServerStream> self(this);
	Enqueue([self, data = std::move(data), size, completion = std::move(completion)]() mutable {
		if (self->m_client)
		{
			self->DoWrite(std::move(data), size, completion.Release());
		}
	});
}

bool UvTcpServerStream::Gather(const void* data, size_t size, TcpWriteCompletion& onComplete)
{
	if (!IsLoopThread() || m_gatherDepth == 0)
	{
		return false;
	}
	WriteCompletionGuard completion(std::move(onComplete));
	if (!m_client || m_closing)
	{
		return true;
	}
	const auto* bytes = static_cast<const char*>(data);
	m_gathered.insert(m_gathered.end(), bytes, bytes + size);
	if (completion)
	{
		m_gatheredCompletions.push_back(completion.Release());
	}
	return true;
}

template<typename TFunction>
void UvTcpServerStream::RunGathered(TFunction&& function)
{
	fwRefContainer<UvTcpServerStream> self(this);
	++m_gatherDepth;
	function();
	if (m_gatherDepth == 1)
	{
		RunDeferredAndFlush();
		ArmHeadTimer();
	}
	--m_gatherDepth;
}

void UvTcpServerStream::RunDeferredAndFlush()
{
	// Deferred work and write completions may write and defer again; each
	// turn only answers what the peer already sent, so this ends.
	while (!m_deferred.empty() || !m_gathered.empty() || !m_gatheredCompletions.empty())
	{
		// Work deferred while a batch runs comes after the batch, in order.
		while (!m_deferred.empty())
		{
			std::vector<TcpScheduledCallback> batch = std::move(m_deferred);
			m_deferred.clear();
			for (TcpScheduledCallback& callback : batch)
			{
				if (m_client)
				{
					callback();
				}
			}
		}
		FlushGathered();
	}
}

void UvTcpServerStream::FlushGathered()
{
	TcpWriteCompletion done;
	if (m_gatheredCompletions.size() == 1)
	{
		done = std::move(m_gatheredCompletions.front());
	}
	else if (!m_gatheredCompletions.empty())
	{
		done = [completions = std::move(m_gatheredCompletions)](bool success) mutable {
			for (auto& completion : completions)
			{
				completion(success);
			}
		};
	}
	m_gatheredCompletions.clear();
	WriteCompletionGuard completion(std::move(done));

	std::vector<char> gathered;
	gathered.swap(m_gathered);
	auto keepStorage = [&] {
		if (gathered.capacity() <= kKeptGatherCapacity)
		{
			gathered.clear();
			m_gathered.swap(gathered);
		}
	};
	if (!m_client)
	{
		return;
	}

	// Most answers fit the socket's buffer: written now, they need no write
	// request, no copy and no timer.
	size_t written = 0;
	if (!gathered.empty() && !m_fileSend && m_client->WriteQueueSize() == 0 && gathered.size() <= UINT_MAX)
	{
		int result = m_client->TryWrite(gathered.data(), static_cast<unsigned int>(gathered.size()));
		written = result > 0 ? static_cast<size_t>(result) : 0;
	}
	// An empty write completes once the bytes queued before it have left,
	// as any write does: a caller that waits on it waits for the drain. A
	// file being sent holds what comes after it.
	bool waitsForQueued = gathered.empty() && completion && m_client->WriteQueueSize() > 0;
	if (written == gathered.size() && !waitsForQueued && !m_fileSend)
	{
		if (written > 0)
		{
			RestartIdleTimer();
		}
		keepStorage();
		completion.Complete(true);
		return;
	}
	size_t rest = gathered.size() - written;
	auto data = CopyBytes(gathered.data() + written, rest);
	keepStorage();
	SubmitWrite(std::move(data), rest, completion.Release());
}

void UvTcpServerStream::DoWrite(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete)
{
	// Queued writes from other threads join what the loop thread gathered,
	// in order.
	if (m_gatherDepth > 0)
	{
		Gather(data.get(), size, onComplete);
		return;
	}
	SubmitWrite(std::move(data), size, std::move(onComplete));
}

void UvTcpServerStream::SubmitWrite(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete)
{
	if (m_fileSend)
	{
		m_heldWrites.push_back(HeldWrite{std::move(data), size, std::move(onComplete)});
		return;
	}
	WriteCompletionGuard completion(std::move(onComplete));
	if (size > UINT_MAX)
	{
		// libuv takes 32-bit lengths; nothing in the server writes 4 GiB at once.
		return;
	}

	if (!m_writeTimer && !MakeWriteTimer())
	{
		// Without its guard the write could wait for a silent peer for ever.
		Close();
		return;
	}
	// Only output that moves restarts the write timer: a writer that keeps
	// adding to a queue nobody reads must not.
	if (m_pendingWrites++ == 0)
	{
		m_takenAtWriteTimer = OutputTaken();
		m_writeTimer->Start(m_connectionTimeoutMs, 0);
	}
	m_bytesIssued += size;
	RestartIdleTimer();

	fwRefContainer<UvTcpServerStream> self(this);
	m_client->Write(std::move(data), static_cast<unsigned int>(size),
	                [self, completion = std::move(completion)](int status) mutable {
		                completion.Complete(status == 0);
		                self->HandleWriteCompleted();
	                });
}

bool UvTcpServerStream::MakeWriteTimer()
{
	m_writeTimer = m_client->GetLoop()->Resource<uvw::TimerHandle>();
	if (!m_writeTimer)
	{
		return false;
	}
	// Like the idle timer's, the listener points at the stream without a
	// reference; the close sequence clears it.
	UvTcpServerStream* stream = this;
	m_writeTimer->On<uvw::TimerEvent>([stream](uvw::TimerEvent&, uvw::TimerHandle&) { stream->OnWriteTimer(); });
	return true;
}

uint64_t UvTcpServerStream::OutputTaken() const
{
	return m_bytesIssued - m_client->WriteQueueSize();
}

void UvTcpServerStream::OnWriteTimer()
{
	if (m_closing || !m_client)
	{
		return;
	}
	uint64_t taken = OutputTaken();
	if (taken != m_takenAtWriteTimer)
	{
		m_takenAtWriteTimer = taken;
		m_writeTimer->Start(m_connectionTimeoutMs, 0);
		return;
	}
	// The peer reads nothing: what is queued here, and what the kernel
	// holds for it, would never leave.
	fwRefContainer<UvTcpServerStream> self(this);
	ScheduleCallback([self] { self->CloseBody(CloseMode::Reset); }, false);
}

void UvTcpServerStream::HandleWriteCompleted()
{
	if (m_closing)
	{
		return;
	}
	if (--m_pendingWrites > 0)
	{
		RestartIdleTimer();
	}
	else
	{
		m_writeTimer->Stop();
	}
	// A file waits until the writes before it have left.
	if (m_fileSend && !m_fileSendStarted && m_client->WriteQueueSize() == 0)
	{
		m_fileSendStarted = true;
		m_fileSend->Pump();
	}
}

bool UvTcpServerStream::Enqueue(TcpScheduledCallback&& callback)
{
	std::shared_lock lock(m_wakeLock);
	if (!m_acceptsWork)
	{
		return false;
	}
	m_pendingCallbacks.push(std::move(callback));
	// One wake-up of the loop drains everything queued until it runs; the
	// flag drops before the drain, so work pushed after that wakes it again.
	if (!m_wakePending.exchange(true))
	{
		fwRefContainer<UvTcpServerStream> self(this);
		m_loop->EnqueueCallback([self] {
			self->m_wakePending = false;
			self->RunGathered([&] { self->ProcessPendingCallbacks(); });
		});
	}
	return true;
}

void UvTcpServerStream::ScheduleCallback(TcpScheduledCallback&& callback, bool performInline)
{
	if (IsLoopThread())
	{
		if (performInline)
		{
			callback();
			return;
		}
		// Inside the stream's own callback, "later" is when it returns.
		if (m_gatherDepth > 0)
		{
			if (m_client)
			{
				m_deferred.push_back(std::move(callback));
			}
			return;
		}
	}
	// Once the close sequence began the callback is dropped.
	Enqueue(std::move(callback));
}

void UvTcpServerStream::ProcessPendingCallbacks()
{
	if (!m_client)
	{
		return;
	}
	fwRefContainer<UvTcpServerStream> self(this);
	TcpScheduledCallback callback;
	while (m_pendingCallbacks.try_pop(callback))
	{
		if (m_client)
		{
			callback();
		}
		callback = nullptr;
	}
}

void UvTcpServerStream::SendFile(int descriptor, uint64_t offset, uint64_t length, TcpWriteCompletion&& onComplete)
{
	WriteCompletionGuard completion(std::move(onComplete));
	if (IsLoopThread())
	{
		if (m_client && !m_closing)
		{
			StartFileSend(descriptor, offset, length, completion.Release());
		}
		return;
	}
	fwRefContainer<UvTcpServerStream> self(this);
	Enqueue([self, descriptor, offset, length, completion = std::move(completion)]() mutable {
		if (self->m_client && !self->m_closing)
		{
			self->StartFileSend(descriptor, offset, length, completion.Release());
		}
	});
}

void UvTcpServerStream::StartFileSend(int descriptor, uint64_t offset, uint64_t length,
                                      TcpWriteCompletion&& onComplete)
{
	if (m_fileSend)
	{
		m_heldWrites.push_back(HeldWrite{nullptr, 0, std::move(onComplete), descriptor, offset, length});
		return;
	}
	// What the loop thread gathered so far was written before the file.
	if (m_gatherDepth > 0)
	{
		FlushGathered();
	}
	uv_os_fd_t socket = -1;
	if (uv_fileno(m_client->RawHandle(), &socket) != 0)
	{
		WriteCompletionGuard(std::move(onComplete)).Complete(false);
		Close();
		return;
	}
	m_fileSend = std::make_unique<UvTcpFileSend>(m_client->GetLoop()->Raw(), socket, descriptor, offset, length,
	                                             m_connectionTimeoutMs, std::move(onComplete),
	                                             [this](bool success) { OnFileSendFinished(success); },
	                                             [this] { RestartIdleTimer(); });
	m_fileSendStarted = m_client->WriteQueueSize() == 0;
	RestartIdleTimer();
	if (m_fileSendStarted)
	{
		m_fileSend->Pump();
	}
}

void UvTcpServerStream::OnFileSendFinished(bool success)
{
	// Runs inside the send's own call, which returns at once after this.
	std::unique_ptr<UvTcpFileSend> finished = std::move(m_fileSend);
	m_fileSendStarted = false;
	if (!success)
	{
		DropFileSend();
		Close();
		return;
	}
	RestartIdleTimer();
	std::vector<HeldWrite> waiting = std::move(m_heldWrites);
	m_heldWrites.clear();
	for (size_t index = 0; index < waiting.size(); ++index)
	{
		HeldWrite& held = waiting[index];
		if (m_fileSend)
		{
			// A file among them started: the rest wait for it, in order.
			m_heldWrites.insert(m_heldWrites.end(), std::make_move_iterator(waiting.begin() + index),
			                    std::make_move_iterator(waiting.end()));
			break;
		}
		if (held.descriptor >= 0)
		{
			StartFileSend(held.descriptor, held.offset, held.length, std::move(held.onComplete));
		}
		else
		{
			SubmitWrite(std::move(held.data), held.size, std::move(held.onComplete));
		}
	}
}

void UvTcpServerStream::DropFileSend()
{
	if (auto sending = std::move(m_fileSend))
	{
		sending->Abort();
	}
	m_fileSendStarted = false;
	std::vector<HeldWrite> held = std::move(m_heldWrites);
	m_heldWrites.clear();
	for (HeldWrite& write : held)
	{
		WriteCompletionGuard(std::move(write.onComplete)).Complete(false);
	}
}

void UvTcpServerStream::Close()
{
	fwRefContainer<UvTcpServerStream> self(this);
	// The close always runs later on the loop, also when called there.
	ScheduleCallback([self] { self->CloseBody(CloseMode::Flush); }, false);
}

void UvTcpServerStream::CloseWithNothingMoreToRead()
{
	fwRefContainer<UvTcpServerStream> self(this);
	ScheduleCallback(
	    [self] {
		    self->m_peerEnded = true;
		    self->CloseBody(CloseMode::Flush);
	    },
	    false);
}

void UvTcpServerStream::StartConnectionTimeout(uint64_t milliseconds)
{
	if (m_idleTimer)
	{
		m_idleDeadline = uv_now(m_idleTimer->RawHandle()->loop) + milliseconds;
		ArmIdleTimer(milliseconds);
	}
}

void UvTcpServerStream::StartHeadDeadline()
{
	if (!m_client || m_closing || m_headDeadlineRuns)
	{
		return;
	}
	m_headDeadlineRuns = true;
	m_headDeadline = uv_now(m_client->GetLoop()->Raw()) + m_headTimeoutMs;
	// Inside one of the stream's callbacks the timer waits for its end: a
	// head that arrives whole is mostly read before then, and needs none.
	if (m_gatherDepth == 0)
	{
		ArmHeadTimer();
	}
}

void UvTcpServerStream::ArmHeadTimer()
{
	if (!m_headDeadlineRuns || !m_client || m_closing || (m_headTimer && m_headTimer->Active()))
	{
		return;
	}
	if (!m_headTimer)
	{
		m_headTimer = m_client->GetLoop()->Resource<uvw::TimerHandle>();
		if (!m_headTimer)
		{
			// Without its deadline a peer could hold the connection for ever.
			Close();
			return;
		}
		// Like the idle timer's, the listener points at the stream without a
		// reference; the close sequence clears it.
		UvTcpServerStream* stream = this;
		m_headTimer->On<uvw::TimerEvent>([stream](uvw::TimerEvent&, uvw::TimerHandle&) {
			stream->m_headDeadlineRuns = false;
			stream->Close();
		});
	}
	// Loop time stands still within a turn: the deadline is still whole.
	uint64_t now = uv_now(m_client->GetLoop()->Raw());
	m_headTimer->Start(m_headDeadline > now ? m_headDeadline - now : 0, 0);
}

void UvTcpServerStream::EndHeadDeadline()
{
	m_headDeadlineRuns = false;
	if (m_headTimer)
	{
		m_headTimer->Stop();
	}
}

void UvTcpServerStream::CloseForTeardown()
{
	m_server = nullptr;
	CloseBody(CloseMode::Immediate);
}

void UvTcpServerStream::CloseBody(CloseMode mode)
{
	fwRefContainer<UvTcpServerStream> self(this);
	CloseClient(mode);
	SetReadCallback({});
	RunCloseCallbackOnce();
	if (m_server)
	{
		m_server->RemoveStream(this);
	}
}

void UvTcpServerStream::CloseClient(CloseMode mode)
{
	if (!m_client || m_closing)
	{
		return;
	}
	m_closing = true;

	{
		std::unique_lock lock(m_wakeLock);
		m_acceptsWork = false;
	}

	// Work queued before the close began still runs, and what was
	// gathered and deferred, so queued writes are flushed before the shutdown.
	ProcessPendingCallbacks();
	RunDeferredAndFlush();
	DropFileSend();

	for (auto* timer : {&m_writeTimer, &m_idleTimer, &m_headTimer})
	{
		if (*timer)
		{
			(*timer)->Close();
			(*timer)->Clear();
			timer->reset();
		}
	}

	std::shared_ptr<uvw::TcpHandle> client = std::move(m_client);
	m_client.reset();
	// The socket's later events (a failed shutdown, writes cancelled by the
	// close) may come after the stream is gone: its listeners go now.
	client->Clear<uvw::DataEvent>();
	client->Clear<uvw::EndEvent>();
	client->Clear<uvw::ErrorEvent>();

	if (mode == CloseMode::Reset)
	{
		client->CloseReset();
		return;
	}
	// A stream its torn-down server forgot leaves nobody to end a drain.
	if (mode == CloseMode::Immediate || !m_server)
	{
		client->Close();
		return;
	}
	m_server->Drain(client, !m_peerEnded);
}
}
