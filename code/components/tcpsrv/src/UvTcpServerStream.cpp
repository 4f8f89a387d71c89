// Close sequence, in order: take the wake-up handle out under the lock (from
// then on other threads drop their work), run what was queued before (so
// queued writes still reach the socket), close the wake-up handle and both
// timers, stop reading and shut the socket down for writing; the socket is
// closed when the shutdown completes, fails, or the peer has not taken the
// remaining data within the write time-out.

#include "UvTcpServerStream.h"

#include "TcpServerManager.h"
#include "UvTcpServer.h"
#include "WriteCompletionGuard.h"

#include <climits>
#include <cstring>
#include <mutex>

namespace net
{
UvTcpServerStream::UvTcpServerStream(UvTcpChildServer* server, uint64_t connectionTimeoutMs)
    : m_server(server), m_loopThread(std::this_thread::get_id()), m_connectionTimeoutMs(connectionTimeoutMs)
{
}

// Every handle's listeners hold a reference to the stream until the close
// sequence releases them, so no handle is left open here.
UvTcpServerStream::~UvTcpServerStream() = default;

bool UvTcpServerStream::Accept(uvw::PipeHandle& pipe, std::shared_ptr<uvw::TcpHandle>&& client)
{
	if (pipe.Accept(*client) != 0)
	{
		client->Close();
		return false;
	}

	sockaddr_storage address;
	client->Peer(address);
	m_peer = PeerAddress(reinterpret_cast<const sockaddr*>(&address), sizeof(address));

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

	fwRefContainer<UvTcpServerStream> self(this);
	auto loop = client->GetLoop();

	m_writeTimer = loop->Resource<uvw::TimerHandle>();
	m_idleTimer = loop->Resource<uvw::TimerHandle>();
	if (!m_writeTimer || !m_idleTimer)
	{
		for (auto& timer : {m_writeTimer, m_idleTimer})
		{
			if (timer)
			{
				timer->Close();
			}
		}
		client->Close();
		return false;
	}
	m_writeTimer->Once<uvw::TimerEvent>([self](uvw::TimerEvent&, uvw::TimerHandle&) { self->Close(); });
	m_idleTimer->Once<uvw::TimerEvent>([self](uvw::TimerEvent&, uvw::TimerHandle&) { self->Close(); });

	m_client = std::move(client);
	m_client->NoDelay(true);

	{
		std::unique_lock lock(m_wakeLock);
		m_async = loop->Resource<uvw::AsyncHandle>();
		if (m_async)
		{
			m_async->On<uvw::AsyncEvent>(
			    [self](uvw::AsyncEvent&, uvw::AsyncHandle&) { self->ProcessPendingCallbacks(); });
		}
	}

	m_client->On<uvw::DataEvent>([self](uvw::DataEvent& data, uvw::TcpHandle&) {
		if (!self->m_closing)
		{
			self->HandleRead(data);
		}
	});
	m_client->On<uvw::EndEvent>([self](uvw::EndEvent&, uvw::TcpHandle&) {
		if (!self->m_closing)
		{
			self->Close();
		}
	});
	m_client->On<uvw::ErrorEvent>([self](uvw::ErrorEvent&, uvw::TcpHandle&) {
		if (!self->m_closing)
		{
			self->Close();
		}
	});
	m_client->ReadStart();
	RestartIdleTimer();
	return true;
}

PeerAddress UvTcpServerStream::GetPeerAddress()
{
	if (!m_client)
	{
		return {};
	}
	sockaddr_storage address;
	if (!m_client->Peer(address))
	{
		return {};
	}
	return PeerAddress(reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

void UvTcpServerStream::HandleRead(const uvw::DataEvent& event)
{
	const auto* data = reinterpret_cast<const uint8_t*>(event.data);
	std::vector<uint8_t> bytes(data, data + event.length);
	RestartIdleTimer();

	auto callback = GetReadCallback();
	if (callback)
	{
		callback(bytes);
	}
}

void UvTcpServerStream::RestartIdleTimer()
{
	if (m_idleTimer)
	{
		m_idleTimer->Start(m_connectionTimeoutMs, 0);
	}
}

void UvTcpServerStream::Write(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete)
{
	WriteInternal(std::move(data), size, std::move(onComplete));
}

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
}

void UvTcpServerStream::Write(std::vector<uint8_t>&& data, TcpWriteCompletion&& onComplete)
{
	WriteInternal(CopyBytes(data.data(), data.size()), data.size(), std::move(onComplete));
}

void UvTcpServerStream::Write(const std::vector<uint8_t>& data, TcpWriteCompletion&& onComplete)
{
	WriteInternal(CopyBytes(data.data(), data.size()), data.size(), std::move(onComplete));
}

void UvTcpServerStream::Write(std::string&& data, TcpWriteCompletion&& onComplete)
{
	WriteInternal(CopyBytes(data.data(), data.size()), data.size(), std::move(onComplete));
}

void UvTcpServerStream::Write(const std::string& data, TcpWriteCompletion&& onComplete)
{
	WriteInternal(CopyBytes(data.data(), data.size()), data.size(), std::move(onComplete));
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

void UvTcpServerStream::DoWrite(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete)
{
	WriteCompletionGuard completion(std::move(onComplete));
	if (size > UINT_MAX)
	{
		// libuv takes 32-bit lengths; nothing in the server writes 4 GiB at once.
		return;
	}

	++m_pendingWrites;
	m_writeTimer->Start(kWriteTimeoutMs, 0);
	RestartIdleTimer();

	fwRefContainer<UvTcpServerStream> self(this);
	m_client->Write(std::move(data), static_cast<unsigned int>(size),
	                [self, completion = std::move(completion)](int status) mutable {
		                completion.Complete(status == 0);
		                self->HandleWriteCompleted();
	                });
}

void UvTcpServerStream::HandleWriteCompleted()
{
	if (m_closing)
	{
		return;
	}
	if (--m_pendingWrites > 0)
	{
		m_writeTimer->Start(kWriteTimeoutMs, 0);
		RestartIdleTimer();
	}
	else
	{
		m_writeTimer->Stop();
	}
}

bool UvTcpServerStream::Enqueue(TcpScheduledCallback&& callback)
{
	std::shared_lock lock(m_wakeLock);
	if (!m_async)
	{
		return false;
	}
	m_pendingCallbacks.push(std::move(callback));
	m_async->Send();
	return true;
}

void UvTcpServerStream::ScheduleCallback(TcpScheduledCallback&& callback, bool performInline)
{
	if (performInline && IsLoopThread())
	{
		callback();
		return;
	}
	// Without a wake-up handle the stream is closed: the callback is dropped.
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

void UvTcpServerStream::Close()
{
	fwRefContainer<UvTcpServerStream> self(this);
	// The close always runs later on the loop, also when called there.
	Enqueue([self] { self->CloseBody(false); });
}

void UvTcpServerStream::StartConnectionTimeout(uint64_t milliseconds)
{
	if (m_idleTimer)
	{
		m_idleTimer->Start(milliseconds, 0);
	}
}

void UvTcpServerStream::CloseForTeardown()
{
	m_server = nullptr;
	CloseBody(true);
}

void UvTcpServerStream::CloseBody(bool immediate)
{
	fwRefContainer<UvTcpServerStream> self(this);
	CloseClient(immediate);
	SetReadCallback({});
	RunCloseCallbackOnce();
	if (m_server)
	{
		m_server->RemoveStream(this);
	}
}

void UvTcpServerStream::CloseClient(bool immediate)
{
	if (!m_client || m_closing)
	{
		return;
	}
	m_closing = true;

	std::shared_ptr<uvw::AsyncHandle> async;
	{
		std::unique_lock lock(m_wakeLock);
		async = std::move(m_async);
		m_async.reset();
	}

	// Work queued before the wake-up handle went still runs, so queued
	// writes are flushed before the shutdown.
	ProcessPendingCallbacks();

	for (auto handle : {std::static_pointer_cast<uvw::HandleBase>(async),
	                    std::static_pointer_cast<uvw::HandleBase>(m_writeTimer),
	                    std::static_pointer_cast<uvw::HandleBase>(m_idleTimer)})
	{
		if (handle)
		{
			handle->Close();
		}
	}
	if (async)
	{
		async->Clear();
	}
	if (m_writeTimer)
	{
		m_writeTimer->Clear();
	}
	if (m_idleTimer)
	{
		m_idleTimer->Clear();
	}
	m_writeTimer.reset();
	m_idleTimer.reset();

	std::shared_ptr<uvw::TcpHandle> client = std::move(m_client);
	m_client.reset();
	client->ReadStop();

	if (immediate)
	{
		client->Close();
		return;
	}

	// A peer that never takes the remaining data would keep the socket open
	// for as long as the kernel retries; the linger timer bounds that.
	auto linger = client->GetLoop()->Resource<uvw::TimerHandle>();
	std::weak_ptr<uvw::TcpHandle> weakClient = client;
	if (linger)
	{
		linger->Once<uvw::TimerEvent>([weakClient](uvw::TimerEvent&, uvw::TimerHandle& timer) {
			if (auto socket = weakClient.lock())
			{
				socket->Close();
			}
			timer.Close();
		});
		linger->Start(kWriteTimeoutMs, 0);
		client->Once<uvw::CloseEvent>([linger](uvw::CloseEvent&, uvw::TcpHandle&) {
			linger->Clear();
			linger->Close();
		});
	}

	client->Once<uvw::ShutdownEvent>([](uvw::ShutdownEvent&, uvw::TcpHandle& socket) { socket.Close(); });
	client->Once<uvw::ErrorEvent>([](uvw::ErrorEvent&, uvw::TcpHandle& socket) { socket.Close(); });
	client->Shutdown();
}
}
