#pragma once

// The credentials a TLS server built from two file paths presents: the pair
// of TlsCertificatePair.h, offered only to clients that name no host or one
// the server certificate covers.

#include <botan/credentials_manager.h>
#include <botan/pk_keys.h>
#include <botan/rng.h>
#include <botan/x509cert.h>

#include <memory>
#include <string>
#include <vector>

namespace net
{
class CredentialManager final : public Botan::Credentials_Manager
{
public:
	CredentialManager(std::vector<Botan::X509_Certificate> certificates, std::unique_ptr<Botan::Private_Key> key)
	    : m_certificates(std::move(certificates)), m_key(std::move(key))
	{
	}

	std::vector<Botan::Certificate_Store*> trusted_certificate_authorities(const std::string& type,
	                                                                      const std::string& context) override;

	// The whole chain when the key's algorithm was asked for and the client
	// named no host or one the server certificate covers.
	std::vector<Botan::X509_Certificate> cert_chain(const std::vector<std::string>& certKeyTypes,
	                                                const std::string& type, const std::string& hostname) override;

	Botan::Private_Key* private_key_for(const Botan::X509_Certificate& certificate, const std::string& type,
	                                    const std::string& context) override;

	const std::vector<Botan::X509_Certificate>& GetCertificates() const { return m_certificates; }

private:
	std::vector<Botan::X509_Certificate> m_certificates;
	std::unique_ptr<Botan::Private_Key> m_key;
};

// See LoadOrCreateTlsCertificatePair for what happens when the files cannot serve.
std::shared_ptr<CredentialManager> LoadOrCreateCredentials(Botan::RandomNumberGenerator& rng,
                                                           const std::string& certificatePath,
                                                           const std::string& keyPath, bool autoGenerate);
}
