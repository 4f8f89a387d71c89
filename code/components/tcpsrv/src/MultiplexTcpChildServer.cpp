#include "MultiplexTcpChildServer.h"

#include "WriteCompletionGuard.h"

#include <mutex>

namespace net
{
void MultiplexTcpChildServer::HandOver(const fwRefContainer<TcpServerStream>& stream,
                                       std::vector<uint8_t>&& firstBytes)
{
	auto wrapper = MakeRef<MultiplexTcpChildServerStream>(this, stream);
	wrapper->SetFirstBytes(std::move(firstBytes));
	wrapper->Attach();

	// Without a callback the wrapper stays open until the connection closes.
	TcpConnectionCallback callback = GetConnectionCallback();
	if (callback)
	{
		callback(fwRefContainer<TcpServerStream>(wrapper.GetRef()));
	}
}

MultiplexTcpChildServerStream::MultiplexTcpChildServerStream(MultiplexTcpChildServer* server,
                                                             const fwRefContainer<TcpServerStream>& stream)
    : m_wrapped(stream), m_server(server)
{
}

void MultiplexTcpChildServerStream::Attach()
{
	m_firstBytesPending = true;
	// Both callbacks hold the wrapper: the forwarder may be running on the
	// loop thread while another thread closes the wrapper. The references
	// go when the wrapped stream closes or the wrapper lets go of it.
	fwRefContainer<MultiplexTcpChildServerStream> self(this);
	{
		std::lock_guard lock(m_openHoldLock);
		m_openHold = self;
	}
	m_wrapped->SetReadCallback([self](const std::vector<uint8_t>& bytes) { self->OnWrappedRead(bytes); });
	m_wrapped->SetCloseCallback([self] { self->HandleClose(); });
}

void MultiplexTcpChildServerStream::OnFirstSetReadCallback()
{
	auto callback = GetReadCallback();
	if (callback)
	{
		DeliverFirstBytes(callback);
	}
}

void MultiplexTcpChildServerStream::DeliverFirstBytes(const TcpReadCallbackRef& callback)
{
	if (!m_firstBytesPending)
	{
		return;
	}
	m_firstBytesPending = false;
	std::vector<uint8_t> bytes = std::move(m_firstBytes);
	m_firstBytes.clear();
	callback(bytes);
}

void MultiplexTcpChildServerStream::OnWrappedRead(const std::vector<uint8_t>& bytes)
{
	auto callback = GetReadCallback();
	if (!callback)
	{
		return;
	}
	DeliverFirstBytes(callback);
	callback(bytes);
}

PeerAddress MultiplexTcpChildServerStream::GetPeerAddress()
{
	auto* wrapped = Open();
	return wrapped ? wrapped->GetPeerAddress() : PeerAddress();
}

void MultiplexTcpChildServerStream::Write(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete)
{
	if (auto* wrapped = Open())
	{
		wrapped->Write(std::move(data), size, std::move(onComplete));
	}
	else if (onComplete)
	{
		onComplete(false);
	}
}

void MultiplexTcpChildServerStream::Write(std::vector<uint8_t>&& data, TcpWriteCompletion&& onComplete)
{
	if (auto* wrapped = Open())
	{
		wrapped->Write(std::move(data), std::move(onComplete));
	}
	else if (onComplete)
	{
		onComplete(false);
	}
}

void MultiplexTcpChildServerStream::Write(const std::vector<uint8_t>& data, TcpWriteCompletion&& onComplete)
{
	if (auto* wrapped = Open())
	{
		wrapped->Write(data, std::move(onComplete));
	}
	else if (onComplete)
	{
		onComplete(false);
	}
}

void MultiplexTcpChildServerStream::Write(std::string&& data, TcpWriteCompletion&& onComplete)
{
	if (auto* wrapped = Open())
	{
		wrapped->Write(std::move(data), std::move(onComplete));
	}
	else if (onComplete)
	{
		onComplete(false);
	}
}

void MultiplexTcpChildServerStream::Write(const std::string& data, TcpWriteCompletion&& onComplete)
{
	if (auto* wrapped = Open())
	{
		wrapped->Write(data, std::move(onComplete));
	}
	else if (onComplete)
	{
		onComplete(false);
	}
}

bool MultiplexTcpChildServerStream::CanSendFile()
{
	auto* wrapped = Open();
	return wrapped && wrapped->CanSendFile();
}

bool MultiplexTcpChildServerStream::IsEncrypted()
{
	auto* wrapped = Open();
	return wrapped && wrapped->IsEncrypted();
}

void MultiplexTcpChildServerStream::SendFile(int descriptor, uint64_t offset, uint64_t length,
                                             TcpWriteCompletion&& onComplete)
{
	if (auto* wrapped = Open())
	{
		wrapped->SendFile(descriptor, offset, length, std::move(onComplete));
	}
	else if (onComplete)
	{
		onComplete(false);
	}
}

void MultiplexTcpChildServerStream::ScheduleCallback(TcpScheduledCallback&& callback, bool performInline)
{
	if (auto* wrapped = Open())
	{
		wrapped->ScheduleCallback(std::move(callback), performInline);
	}
}

void MultiplexTcpChildServerStream::StartConnectionTimeout(uint64_t milliseconds)
{
	if (auto* wrapped = Open())
	{
		wrapped->StartConnectionTimeout(milliseconds);
	}
}

void MultiplexTcpChildServerStream::StartHeadDeadline()
{
	if (auto* wrapped = Open())
	{
		wrapped->StartHeadDeadline();
	}
}

void MultiplexTcpChildServerStream::EndHeadDeadline()
{
	if (auto* wrapped = Open())
	{
		wrapped->EndHeadDeadline();
	}
}

void MultiplexTcpChildServerStream::Close()
{
	if (auto* wrapped = Open())
	{
		wrapped->Close();
	}
	HandleClose();
}

void MultiplexTcpChildServerStream::CloseWithNothingMoreToRead()
{
	if (auto* wrapped = Open())
	{
		wrapped->CloseWithNothingMoreToRead();
	}
	HandleClose();
}

void MultiplexTcpChildServerStream::HandleClose()
{
	fwRefContainer<MultiplexTcpChildServerStream> self(this);
	RunCloseCallbackOnce();
	SetReadCallback({});
	if (m_closed.exchange(true))
	{
		return;
	}

	// Released outside the lock: it may be the last reference.
	fwRefContainer<MultiplexTcpChildServerStream> openHold;
	{
		std::lock_guard lock(m_openHoldLock);
		openHold = std::move(m_openHold);
		m_openHold.reset();
	}
	// The wrapped stream's callbacks hold this wrapper: let them go so the
	// two can be freed once the connection has ended.
	m_wrapped->SetReadCallback({});
	m_wrapped->SetCloseCallback({});
}
}
