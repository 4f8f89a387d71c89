#pragma once

// A Botan TLS 1.2 client over a blocking loopback socket, for the server
// tests. It accepts any certificate (the server's is self-signed) and can
// send its handshake one byte per segment.

#include "TestSockets.h"

#include <botan/auto_rng.h>
#include <botan/credentials_manager.h>
#include <botan/tls_callbacks.h>
#include <botan/tls_client.h>
#include <botan/tls_policy.h>
#include <botan/tls_session_manager.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace testnet
{
class TlsClient final : public Botan::TLS::Callbacks
{
public:
	TlsClient(int port, const std::vector<std::string>& protocols, const std::string& serverName = "",
	          bool byteByByte = false)
	    : m_byteByByte(byteByByte), m_sessions(m_rng)
	{
		m_connected = m_socket.Connect(port);
		if (m_connected)
		{
			m_channel = std::make_unique<Botan::TLS::Client>(
			    *this, m_sessions, m_credentials, m_policy, m_rng, Botan::TLS::Server_Information(serverName),
			    Botan::TLS::Protocol_Version::latest_tls_version(), protocols);
		}
	}

	// Pumps the socket until the handshake finished or failed. A client that
	// never connected has no channel: it fails here, and the test's assertion
	// ends it before anything else touches the channel.
	bool Handshake(std::chrono::milliseconds limit = std::chrono::seconds(5))
	{
		if (!m_channel)
		{
			return false;
		}
		return Pump([this] { return m_channel->is_active(); }, limit) && m_channel->is_active();
	}

	std::string Protocol() const { return m_channel->application_protocol(); }

	void Send(const std::string& text)
	{
		m_channel->send(reinterpret_cast<const uint8_t*>(text.data()), text.size());
	}

	void CloseNotify() { m_channel->close(); }

	std::string Receive(size_t wanted, std::chrono::milliseconds limit = std::chrono::seconds(5))
	{
		Pump([&] { return m_received.size() >= wanted; }, limit);
		return m_received;
	}

	// True when the server ended the TCP connection within the limit.
	bool WaitForTcpEnd(std::chrono::milliseconds limit)
	{
		Pump([] { return false; }, limit);
		return m_tcpClosed;
	}

	Client& Socket() { return m_socket; }

	void tls_emit_data(const uint8_t data[], size_t size) override
	{
		std::string bytes(reinterpret_cast<const char*>(data), size);
		if (m_byteByByte && m_sentBytes == 0)
		{
			// The first bytes of the handshake, one segment each.
			size_t split = std::min<size_t>(bytes.size(), 8);
			for (size_t i = 0; i < split; ++i)
			{
				m_socket.Send(bytes.substr(i, 1));
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
			bytes.erase(0, split);
		}
		m_sentBytes += size;
		m_socket.Send(bytes);
	}

	void tls_record_received(uint64_t, const uint8_t data[], size_t size) override
	{
		m_received.append(reinterpret_cast<const char*>(data), size);
	}

	void tls_alert(Botan::TLS::Alert) override {}

	bool tls_session_established(const Botan::TLS::Session&) override { return false; }

	void tls_verify_cert_chain(const std::vector<Botan::X509_Certificate>&,
	                           const std::vector<std::shared_ptr<const Botan::OCSP::Response>>&,
	                           const std::vector<Botan::Certificate_Store*>&, Botan::Usage_Type, const std::string&,
	                           const Botan::TLS::Policy&) override
	{
	}

private:
	template<typename TDone>
	bool Pump(TDone done, std::chrono::milliseconds limit)
	{
		auto end = std::chrono::steady_clock::now() + limit;
		while (!done())
		{
			auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
			if (left.count() <= 0 || m_tcpClosed)
			{
				return false;
			}
			pollfd p{m_socket.Fd(), POLLIN, 0};
			if (poll(&p, 1, static_cast<int>(left.count())) != 1)
			{
				return false;
			}
			char buffer[65536];
			ssize_t n = recv(m_socket.Fd(), buffer, sizeof(buffer), 0);
			if (n <= 0)
			{
				m_tcpClosed = true;
				return false;
			}
			try
			{
				m_channel->received_data(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(n));
			}
			catch (const std::exception&)
			{
				m_failed = true;
			}
		}
		return true;
	}

	Client m_socket;
	bool m_connected = false;
	bool m_byteByByte;
	bool m_tcpClosed = false;
	size_t m_sentBytes = 0;
	bool m_failed = false;
	std::string m_received;
	Botan::AutoSeeded_RNG m_rng;
	Botan::TLS::Session_Manager_In_Memory m_sessions;
	Botan::Credentials_Manager m_credentials;
	Botan::TLS::Policy m_policy;
	std::unique_ptr<Botan::TLS::Client> m_channel;
};
}
