#pragma once

// TLS termination over any net::TcpServer. The server loads its certificate
// chain and key from two files (or generates a self-signed pair), offers a
// list of ALPN protocols and hands each finished connection, as a stream of
// decrypted bytes, to the protocol server of the agreed protocol or else to
// its own connection callback.

#include "KyExport.h"
#include "TcpServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Botan
{
class Credentials_Manager;
}

namespace net
{
class TLSServerStream;

// Carries the connection callback of one protocol.
class KY_EXPORT TLSProtocolFakeServer : public TcpServer
{
};

class KY_EXPORT TLSServer : public TcpServer
{
public:
	// With `autoGenerate` on, a pair that cannot serve is replaced for this
	// run by a new self-signed RSA 2048 pair valid for one year, written (the
	// key with mode 0600) only where neither file exists; a file that cannot
	// be read is reported by name. With it off, that is a fatal error.
	TLSServer(const fwRefContainer<TcpServer>& baseServer, const std::string& certificatePath,
	          const std::string& keyPath, bool autoGenerate);
	// Presents credentials loaded elsewhere, so several servers share one pair.
	TLSServer(const fwRefContainer<TcpServer>& baseServer, std::shared_ptr<Botan::Credentials_Manager> credentials);
	~TLSServer() override;

	// Server order of preference; set before connections arrive.
	void SetProtocolList(const std::vector<std::string>& protocols) { m_protocols = protocols; }
	std::vector<std::string> GetProtocolList() const { return m_protocols; }

	// Created empty on first request; its owner sets the connection callback.
	fwRefContainer<TcpServer> GetProtocolServer(const std::string& protocol);

	const std::shared_ptr<Botan::Credentials_Manager>& GetCredentials() const { return m_credentials; }

private:
	friend class TLSServerStream;

	void Initialize(const fwRefContainer<TcpServer>& baseServer,
	                const std::shared_ptr<Botan::Credentials_Manager>& credentials);
	void OnConnection(const fwRefContainer<TcpServerStream>& stream);
	void InvokeConnectionCallback(TLSServerStream* stream, const std::string& protocol);
	void CloseStream(TLSServerStream* stream);

	fwRefContainer<TcpServer> m_baseServer;
	std::shared_ptr<Botan::Credentials_Manager> m_credentials;
	// Streams from connection until close; guarded by m_streamsMutex, which
	// the server owns and any worker loop thread takes.
	std::set<fwRefContainer<TLSServerStream>> m_streams;
	std::mutex m_streamsMutex;
	// Filled before connections arrive; not locked.
	std::vector<std::string> m_protocols;
	std::map<std::string, fwRefContainer<TLSProtocolFakeServer>> m_protocolServers;
};
}
