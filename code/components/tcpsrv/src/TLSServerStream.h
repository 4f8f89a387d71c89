#pragma once

// One TLS connection over an underlying stream. The Botan channel is used
// only on the underlying stream's loop thread: received bytes arrive there,
// and writes and close requests are scheduled there (inline when already
// on it). A failed handshake closes the underlying connection.

#include "TLSServer.h"
#include "TcpServer.h"

#include <botan/auto_rng.h>
#include <botan/tls_callbacks.h>
#include <botan/tls_policy.h>
#include <botan/tls_server.h>
#include <botan/tls_session_manager.h>

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace net
{
// Library defaults, except that a refused renegotiation ends the connection.
class ServerTLSPolicy final : public Botan::TLS::Policy
{
public:
	bool abort_connection_on_undesired_renegotiation() const override { return true; }
};

class TLSServerStream final : public TcpServerStream, public Botan::TLS::Callbacks
{
public:
	TLSServerStream(TLSServer* server, const fwRefContainer<TcpServerStream>& underlying);
	~TLSServerStream() override;

	// Creates the channel and takes over the underlying stream's callbacks.
	void Initialize();

	PeerAddress GetPeerAddress() override;
	bool IsEncrypted() override { return true; }
	void Write(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete = {}) override;
	void Write(std::vector<uint8_t>&& data, TcpWriteCompletion&& onComplete = {}) override;
	void Write(const std::vector<uint8_t>& data, TcpWriteCompletion&& onComplete = {}) override;
	void Write(std::string&& data, TcpWriteCompletion&& onComplete = {}) override;
	void Write(const std::string& data, TcpWriteCompletion&& onComplete = {}) override;
	void Close() override;
	void ScheduleCallback(TcpScheduledCallback&& callback, bool performInline = false) override;
	void StartConnectionTimeout(uint64_t milliseconds) override;
	void StartHeadDeadline() override;
	void EndHeadDeadline() override;

	void tls_emit_data(const uint8_t data[], size_t size) override;
	void tls_record_received(uint64_t sequence, const uint8_t data[], size_t size) override;
	void tls_alert(Botan::TLS::Alert alert) override;
	bool tls_session_established(const Botan::TLS::Session& session) override;
	void tls_session_activated() override;
	std::string tls_server_choose_app_protocol(const std::vector<std::string>& clientProtocols) override;

private:
	fwRefContainer<TcpServerStream> GetUnderlying();
	void ReleaseUnderlying();
	void ReceiveData(const std::vector<uint8_t>& bytes);
	void WriteStep(std::vector<uint8_t>&& bytes, TcpWriteCompletion&& onComplete);
	void HandleClose();

	// Guards m_underlying: the loop thread uses it, a close may drop it from
	// another thread.
	std::shared_mutex m_underlyingLock;
	fwRefContainer<TcpServerStream> m_underlying;
	// Loop thread only, from here down.
	std::unique_ptr<Botan::TLS::Server> m_channel;
	// Held so the server outlives every connection it still has open; the
	// cycle with the server's set ends when the stream closes.
	fwRefContainer<TLSServer> m_parent;
	Botan::AutoSeeded_RNG m_rng;
	std::unique_ptr<Botan::TLS::Session_Manager_In_Memory> m_sessionManager;
	std::shared_ptr<Botan::Credentials_Manager> m_credentials;
	std::unique_ptr<ServerTLSPolicy> m_policy;
	std::string m_protocol;
	// While a write is being encrypted, its records are collected here and
	// written as one, so the completion reports after the last record.
	bool m_collecting = false;
	std::vector<uint8_t> m_collected;
};
}
