#include "ServerTlsCredentials.h"

#include "TlsCertificatePair.h"

#include <botan/auto_rng.h>
#include <botan/x509cert.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace ky
{
namespace
{
// One certificate chain and its key, presented whatever host name the client
// asks for: the server has no other certificate to choose, and a client that
// checks names decides for itself.
class ServerCredentials final : public Botan::Credentials_Manager
{
public:
	ServerCredentials(std::vector<Botan::X509_Certificate> chain, std::unique_ptr<Botan::Private_Key> key)
	    : m_chain(std::move(chain)), m_key(std::move(key))
	{
	}

	std::vector<Botan::X509_Certificate> cert_chain(const std::vector<std::string>& keyTypes, const std::string&,
	                                                const std::string&) override
	{
		bool wanted = std::find(keyTypes.begin(), keyTypes.end(), m_key->algo_name()) != keyTypes.end();
		return wanted ? m_chain : std::vector<Botan::X509_Certificate>{};
	}

	Botan::Private_Key* private_key_for(const Botan::X509_Certificate& certificate, const std::string&,
	                                    const std::string&) override
	{
		return certificate == m_chain.front() ? m_key.get() : nullptr;
	}

private:
	std::vector<Botan::X509_Certificate> m_chain;
	std::unique_ptr<Botan::Private_Key> m_key;
};
}

std::shared_ptr<Botan::Credentials_Manager> LoadOrCreateServerTlsCredentials(const std::string& certificatePath,
                                                                            const std::string& keyPath)
{
	Botan::AutoSeeded_RNG rng;
	net::TlsCertificatePair pair = net::LoadOrCreateTlsCertificatePair(rng, certificatePath, keyPath, true);
	return std::make_shared<ServerCredentials>(std::move(pair.chain), std::move(pair.key));
}

std::shared_ptr<Botan::Credentials_Manager> GetServerTlsCredentials()
{
	// Guards the one answer; taken by whichever thread sets up a TLS
	// endpoint (the thread that adds endpoints).
	static std::mutex lock;
	// Never destroyed: the key's memory comes from Botan's own pool, which is
	// gone by the time exit would run this destructor.
	static auto* credentials = new std::shared_ptr<Botan::Credentials_Manager>();

	std::lock_guard guard(lock);
	if (!*credentials)
	{
		*credentials = LoadOrCreateServerTlsCredentials(kServerCertificateFile, kServerKeyFile);
	}
	return *credentials;
}
}
