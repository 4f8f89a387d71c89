/*
 * Wraps each connection of a base server in a TLS stream and passes it on by negotiated protocol.
 * OnConnection stores the wrapper in m_streams and starts it; the stream calls
 * InvokeConnectionCallback once its session is active and CloseStream when it closes.
 */
#include "TLSServer.h"

#include "TLSCredentials.h"
#include "TLSServerStream.h"

#include <botan/auto_rng.h>

namespace net
{
TLSServer::TLSServer(const fwRefContainer<TcpServer>& baseServer, const std::string& certificatePath,
                     const std::string& keyPath, bool autoGenerate)
{
	Botan::AutoSeeded_RNG rng(1024);
	Initialize(baseServer, LoadOrCreateCredentials(rng, certificatePath, keyPath, autoGenerate));
}

TLSServer::TLSServer(const fwRefContainer<TcpServer>& baseServer,
                     std::shared_ptr<Botan::Credentials_Manager> credentials)
{
	Initialize(baseServer, credentials);
}

TLSServer::~TLSServer() = default;

void TLSServer::Initialize(const fwRefContainer<TcpServer>& baseServer,
                           const std::shared_ptr<Botan::Credentials_Manager>& credentials)
{
	m_baseServer = baseServer;
	m_credentials = credentials;
	// No reference: the TLS server lives as long as its base server can
	// deliver connections (its owners keep both for the process).
	m_baseServer->SetConnectionCallback([this](fwRefContainer<TcpServerStream> stream) { OnConnection(stream); });
}

fwRefContainer<TcpServer> TLSServer::GetProtocolServer(const std::string& protocol)
{
	// Later calls return the same object, so a connection callback set on it is the one
	// InvokeConnectionCallback finds.
	auto& server = m_protocolServers[protocol];
	if (!server)
	{
		server = MakeRef<TLSProtocolFakeServer>();
	}
	return fwRefContainer<TcpServer>(server.GetRef());
}

void TLSServer::OnConnection(const fwRefContainer<TcpServerStream>& stream)
{
	auto tlsStream = MakeRef<TLSServerStream>(this, stream);
	{
		// Inserted before Initialize, which may already process bytes or a close, so CloseStream
		// can find the entry. The lock ends first because CloseStream takes it too.
		std::lock_guard lock(m_streamsMutex);
		m_streams.insert(tlsStream);
	}
	tlsStream->Initialize();
}

void TLSServer::InvokeConnectionCallback(TLSServerStream* stream, const std::string& protocol)
{
	TcpConnectionCallback callback;
	// A registered protocol without a callback does not fall back to the general one.
	auto it = m_protocolServers.find(protocol);
	if (it != m_protocolServers.end())
	{
		callback = it->second->GetConnectionCallback();
	}
	else
	{
		callback = GetConnectionCallback();
	}

	if (callback)
	{
		callback(fwRefContainer<TcpServerStream>(stream));
	}
}

void TLSServer::CloseStream(TLSServerStream* stream)
{
	// Declared outside the locked block, so a last reference is dropped after the mutex is
	// released.
	fwRefContainer<TLSServerStream> removed;
	{
		std::lock_guard lock(m_streamsMutex);
		auto it = m_streams.find(fwRefContainer<TLSServerStream>(stream));
		if (it == m_streams.end())
		{
			return;
		}
		removed = *it;
		m_streams.erase(it);
	}
}
}
