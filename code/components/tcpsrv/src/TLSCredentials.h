#pragma once

// The server's certificate chain and private key for every TLS connection:
// read from a PEM chain (server certificate first) and an unencrypted PKCS#8
// key, or, when generation is on and the pair cannot serve, a new self-signed
// RSA 2048 / SHA-256 pair. The new pair is written only where neither file
// exists: no file is ever replaced.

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
	const Botan::Private_Key* GetKey() const { return m_key.get(); }

private:
	std::vector<Botan::X509_Certificate> m_certificates;
	std::unique_ptr<Botan::Private_Key> m_key;
};

// Without generation, a missing pair is the fatal error "Could not open TLS
// certificate pair", and a file that cannot be read or parsed a fatal error
// that names it. With generation, such a file is reported as an error and a
// self-signed pair serves the run.
std::shared_ptr<CredentialManager> LoadOrCreateCredentials(Botan::RandomNumberGenerator& rng,
                                                           const std::string& certificatePath,
                                                           const std::string& keyPath, bool autoGenerate);
}
