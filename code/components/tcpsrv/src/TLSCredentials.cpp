/*
 * Answers the TLS library's questions about what the server presents. cert_chain decides whether
 * the held pair suits a client's request, and private_key_for hands out the key once the library
 * has settled on the certificate. Both read one pair that is set at construction and not changed
 * here; the loader at the end builds it from two paths.
 */
#include "TLSCredentials.h"

#include "TlsCertificatePair.h"

#include <algorithm>

namespace net
{
std::vector<Botan::Certificate_Store*> CredentialManager::trusted_certificate_authorities(const std::string&,
                                                                                        const std::string&)
{
	return {};
}

std::vector<Botan::X509_Certificate> CredentialManager::cert_chain(const std::vector<std::string>& certKeyTypes,
                                                                   const std::string&, const std::string& hostname)
{
	if (m_certificates.empty() || !m_key)
	{
		return {};
	}
	// An RSA key serves only a request whose list contains "RSA"; with other types alone the
	// answer is an empty chain.
	bool typeWanted = std::find(certKeyTypes.begin(), certKeyTypes.end(), m_key->algo_name()) != certKeyTypes.end();
	if (typeWanted && (hostname.empty() || m_certificates.front().matches_dns_name(hostname)))
	{
		return m_certificates;
	}
	return {};
}

Botan::Private_Key* CredentialManager::private_key_for(const Botan::X509_Certificate& certificate,
                                                       const std::string&, const std::string&)
{
	// The key belongs to the first certificate, so issuers further down the chain get null. The
	// pointer stays owned by this object.
	if (!m_certificates.empty() && certificate == m_certificates.front())
	{
		return m_key.get();
	}
	return nullptr;
}

std::shared_ptr<CredentialManager> LoadOrCreateCredentials(Botan::RandomNumberGenerator& rng,
                                                           const std::string& certificatePath,
                                                           const std::string& keyPath, bool autoGenerate)
{
	TlsCertificatePair pair = LoadOrCreateTlsCertificatePair(rng, certificatePath, keyPath, autoGenerate);
	return std::make_shared<CredentialManager>(std::move(pair.chain), std::move(pair.key));
}
}
