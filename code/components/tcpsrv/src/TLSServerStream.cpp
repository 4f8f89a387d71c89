/*
 * Runs a Botan server channel between an underlying stream and this stream's user. Received bytes
 * enter the channel through ReceiveData, and the channel answers through the tls_ callbacks with
 * plaintext, outgoing records and handshake events. Writes go the other way through WriteStep on
 * the loop thread. Initialize must come first, and HandleClose undoes its links to the underlying
 * stream and the server.
 */
#include "TLSServerStream.h"

#include "WriteCompletionGuard.h"

#include "Utils.h"

#include <cstring>
#include <mutex>

namespace net
{
TLSServerStream::TLSServerStream(TLSServer* server, const fwRefContainer<TcpServerStream>& underlying)
    : m_underlying(underlying), m_parent(server), m_rng(1024)
{
}

TLSServerStream::~TLSServerStream() = default;

void TLSServerStream::Initialize()
{
	m_policy = std::make_unique<ServerTLSPolicy>();
	m_sessionManager = std::make_unique<Botan::TLS::Session_Manager_In_Memory>(m_rng, 1000, std::chrono::seconds(7200));
	// The credentials are shared; hold them for the channel's lifetime.
	m_credentials = m_parent->GetCredentials();
	m_channel = std::make_unique<Botan::TLS::Server>(*this, *m_sessionManager, *m_credentials, *m_policy, m_rng, false);

	// The handshake, however slowly it comes, has the head deadline.
	m_underlying->StartHeadDeadline();

	// The callbacks hold this stream while m_underlying holds the stream that stores them.
	// ReleaseUnderlying breaks that cycle.
	fwRefContainer<TLSServerStream> self(this);
	m_underlying->SetCloseCallback([self] { self->HandleClose(); });
	// Set last, so a multiplexer wrapper replays the client's first
	// handshake bytes straight into the channel. The receive step holds the
	// stream: it may be running while another thread closes the connection.
	m_underlying->SetReadCallback([self](const std::vector<uint8_t>& bytes) { self->ReceiveData(bytes); });
}

fwRefContainer<TcpServerStream> TLSServerStream::GetUnderlying()
{
	// Returns a counted reference taken under the lock, so the caller's stream survives a
	// concurrent release. It is null once the connection is released, which callers must check.
	std::shared_lock lock(m_underlyingLock);
	return m_underlying;
}

void TLSServerStream::ReleaseUnderlying()
{
	// The reference is moved out under the lock, but the callbacks are cleared after it, so
	// nothing they let go of runs with the lock held. A second call finds null and does nothing.
	fwRefContainer<TcpServerStream> underlying;
	{
		std::unique_lock lock(m_underlyingLock);
		underlying = std::move(m_underlying);
		m_underlying.reset();
	}
	if (underlying)
	{
		// Its callbacks hold this stream; let them go with the connection.
		underlying->SetReadCallback({});
		underlying->SetCloseCallback({});
	}
}

void TLSServerStream::ReceiveData(const std::vector<uint8_t>& bytes)
{
	fwRefContainer<TLSServerStream> self(this);
	bool failed = false;
	try
	{
		// Calls back into the tls_ methods before it returns, so one chunk can finish the
		// handshake, deliver plaintext and emit replies.
		m_channel->received_data(bytes.data(), bytes.size());
	}
	catch (const std::exception&)
	{
		// The channel has sent its fatal alert and stays closed.
		failed = true;
	}

	if (failed || m_channel->is_closed())
	{
		if (auto underlying = GetUnderlying())
		{
			underlying->Close();
		}
	}
}

void TLSServerStream::tls_emit_data(const uint8_t data[], size_t size)
{
	// Only the records of a WriteStep are held back. Handshake messages and alerts go out at once,
	// copied because the channel's buffer is valid only during this call.
	if (m_collecting)
	{
		m_collected.insert(m_collected.end(), data, data + size);
		return;
	}

	if (auto underlying = GetUnderlying())
	{
		std::unique_ptr<char[]> copy(new char[size]);
		std::memcpy(copy.get(), data, size);
		underlying->Write(std::move(copy), size);
	}
}

void TLSServerStream::tls_record_received(uint64_t, const uint8_t data[], size_t size)
{
	// Plaintext that arrives while no read callback is set is dropped.
	auto callback = GetReadCallback();
	if (callback)
	{
		callback(std::vector<uint8_t>(data, data + size));
	}
}

void TLSServerStream::tls_alert(Botan::TLS::Alert alert)
{
	// Other alerts are not acted on here; if one closes the channel, ReceiveData notices after
	// received_data returns.
	if (alert.type() == Botan::TLS::Alert::CLOSE_NOTIFY)
	{
		if (auto underlying = GetUnderlying())
		{
			underlying->Close();
		}
	}
}

bool TLSServerStream::tls_session_established(const Botan::TLS::Session&)
{
	return true;
}

void TLSServerStream::tls_session_activated()
{
	// The deadline ends before the connection is handed over, since the new owner may start one of
	// its own on the same underlying stream.
	if (auto underlying = GetUnderlying())
	{
		underlying->EndHeadDeadline();
	}
	m_parent->InvokeConnectionCallback(this, m_protocol);
}

std::string TLSServerStream::tls_server_choose_app_protocol(const std::vector<std::string>& clientProtocols)
{
	// The server's order decides, not the client's: with a list of "h2", "http/1.1" and a client
	// offering "http/1.1", "h2", the choice is "h2".
	for (const auto& protocol : m_parent->GetProtocolList())
	{
		if (std::find(clientProtocols.begin(), clientProtocols.end(), protocol) != clientProtocols.end())
		{
			m_protocol = protocol;
			return protocol;
		}
	}
	return "";
}

PeerAddress TLSServerStream::GetPeerAddress()
{
	auto underlying = GetUnderlying();
	return underlying ? underlying->GetPeerAddress() : PeerAddress();
}

void TLSServerStream::Write(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete)
{
	std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(data.get()), reinterpret_cast<uint8_t*>(data.get()) + size);
	Write(std::move(bytes), std::move(onComplete));
}

// The other write forms end here, so the closed check, the completion guard and the move to the
// loop thread exist once. After the connection is released, the completion reports false on the
// calling thread.
void TLSServerStream::Write(std::vector<uint8_t>&& data, TcpWriteCompletion&& onComplete)
{
	auto underlying = GetUnderlying();
	if (!underlying)
	{
		if (onComplete)
		{
			onComplete(false);
		}
		return;
	}

	fwRefContainer<TLSServerStream> self(this);
	// A package dropped by the underlying stream reports false through the guard.
	underlying->ScheduleCallback(
	    [self, bytes = std::move(data), completion = WriteCompletionGuard(std::move(onComplete))]() mutable {
		    self->WriteStep(std::move(bytes), completion.Release());
	    },
	    true);
}

void TLSServerStream::Write(const std::vector<uint8_t>& data, TcpWriteCompletion&& onComplete)
{
	Write(std::vector<uint8_t>(data), std::move(onComplete));
}

void TLSServerStream::Write(std::string&& data, TcpWriteCompletion&& onComplete)
{
	Write(std::vector<uint8_t>(data.begin(), data.end()), std::move(onComplete));
}

void TLSServerStream::Write(const std::string& data, TcpWriteCompletion&& onComplete)
{
	Write(std::vector<uint8_t>(data.begin(), data.end()), std::move(onComplete));
}

void TLSServerStream::WriteStep(std::vector<uint8_t>&& bytes, TcpWriteCompletion&& onComplete)
{
	// Returns that do not pass the completion on report false through this guard, including a
	// write made before the handshake is done or after the channel has closed.
	WriteCompletionGuard completion(std::move(onComplete));
	if (!m_channel || !m_channel->is_active())
	{
		return;
	}

	m_collecting = true;
	m_collected.clear();
	// The records take the bytes and a few dozen more each (header, nonce,
	// tag): room for them all at once, where growing by doubling would copy
	// a large write's records over and over.
	constexpr size_t kRecordPlaintext = 16384;
	constexpr size_t kRecordOverhead = 64;
	// For 40000 bytes the division gives 2, plus 1 for the partial record, so 3 * 64 = 192 extra
	// bytes and 40192 reserved.
	m_collected.reserve(bytes.size() + (bytes.size() / kRecordPlaintext + 1) * kRecordOverhead);
	try
	{
		m_channel->send(bytes.data(), bytes.size());
	}
	catch (const std::exception& e)
	{
		// Must be reset before Close, which can run inline: its alert would otherwise be collected
		// instead of sent.
		m_collecting = false;
		m_collected.clear();
		trace("tls send: %s\n", e.what());
		Close();
		return;
	}
	m_collecting = false;

	auto underlying = GetUnderlying();
	if (!underlying)
	{
		m_collected.clear();
		return;
	}
	std::vector<uint8_t> records = std::move(m_collected);
	m_collected.clear();
	underlying->Write(std::move(records), completion.Release());
}

void TLSServerStream::Close()
{
	auto underlying = GetUnderlying();
	if (!underlying)
	{
		return;
	}
	fwRefContainer<TLSServerStream> self(this);
	// Closing the channel emits an alert through tls_emit_data, so it has to run where the channel
	// is used. The task holds the stream until then.
	underlying->ScheduleCallback(
	    [self] {
		    try
		    {
			    if (self->m_channel && !self->m_channel->is_closed())
			    {
				    self->m_channel->close();
			    }
		    }
		    catch (const std::exception&)
		    {
		    }
	    },
	    true);
}

void TLSServerStream::ScheduleCallback(TcpScheduledCallback&& callback, bool performInline)
{
	// Once the underlying stream is released, the callback is not run.
	if (auto underlying = GetUnderlying())
	{
		underlying->ScheduleCallback(std::move(callback), performInline);
	}
}

void TLSServerStream::StartConnectionTimeout(uint64_t milliseconds)
{
	if (auto underlying = GetUnderlying())
	{
		underlying->StartConnectionTimeout(milliseconds);
	}
}

void TLSServerStream::StartHeadDeadline()
{
	if (auto underlying = GetUnderlying())
	{
		underlying->StartHeadDeadline();
	}
}

void TLSServerStream::EndHeadDeadline()
{
	if (auto underlying = GetUnderlying())
	{
		underlying->EndHeadDeadline();
	}
}

void TLSServerStream::HandleClose()
{
	// The steps below drop references to this stream, perhaps the last ones, so one is held to the
	// end. The close callback runs first, while the underlying stream can still give the peer
	// address. The channel is left in place, because a close may arrive from inside its own
	// received_data.
	fwRefContainer<TLSServerStream> self(this);
	RunCloseCallbackOnce();
	SetReadCallback({});
	ReleaseUnderlying();
	m_parent->CloseStream(this);
}
}
