#include "TLSCredentials.h"

#include "Error.h"

#include <botan/data_src.h>
#include <botan/pk_algs.h>
#include <botan/pkcs8.h>
#include <botan/x509self.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace net
{
namespace
{
// Marks the generated certificate as one nobody should trust.
constexpr const char* kGeneratedCommonName = "quovan-server.invalid";
constexpr uint32_t kGeneratedValiditySeconds = 365 * 24 * 60 * 60;

// Replaces the file; the key is readable by the owner only.
bool WriteFile(const std::string& path, const std::string& text, mode_t mode)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
	if (fd < 0)
	{
		return false;
	}
	// An existing file keeps its old mode through O_CREAT; set it anyway.
	bool ok = fchmod(fd, mode) == 0;
	size_t written = 0;
	while (ok && written < text.size())
	{
		ssize_t n = write(fd, text.data() + written, text.size() - written);
		if (n <= 0)
		{
			ok = false;
			break;
		}
		written += static_cast<size_t>(n);
	}
	return close(fd) == 0 && ok;
}

std::vector<Botan::X509_Certificate> ReadCertificates(const std::string& path)
{
	std::vector<Botan::X509_Certificate> certificates;
	Botan::DataSource_Stream source(path);
	while (!source.end_of_data())
	{
		size_t before = source.get_bytes_read();
		try
		{
			certificates.emplace_back(source);
		}
		catch (const Botan::Exception&)
		{
			// Text that is no certificate (a trailing line) is skipped; a
			// parse that consumed nothing ends the loop.
			if (source.get_bytes_read() == before)
			{
				break;
			}
		}
	}
	return certificates;
}

std::shared_ptr<CredentialManager> Generate(Botan::RandomNumberGenerator& rng, const std::string& certificatePath,
                                            const std::string& keyPath)
{
	Botan::X509_Cert_Options options("", kGeneratedValiditySeconds);
	options.country = "XX";
	options.common_name = kGeneratedCommonName;
	// Valid for one year from now (the options' default end), never a fixed date.
	options.end = Botan::X509_Time(std::chrono::system_clock::now() + std::chrono::seconds(kGeneratedValiditySeconds));

	std::unique_ptr<Botan::Private_Key> key = Botan::create_private_key("RSA", rng, "2048");
	Botan::X509_Certificate certificate = Botan::X509::create_self_signed_cert(options, *key, "SHA-256", rng);

	// Write failures are not fatal: the new pair serves this run either way.
	WriteFile(keyPath, Botan::PKCS8::PEM_encode(*key), 0600);
	WriteFile(certificatePath, certificate.PEM_encode(), 0644);

	return std::make_shared<CredentialManager>(std::vector<Botan::X509_Certificate>{certificate}, std::move(key));
}
}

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
	try
	{
		std::ifstream keyFile(keyPath, std::ios::binary);
		std::ifstream certificateFile(certificatePath, std::ios::binary);

		if (keyFile.is_open() && certificateFile.is_open())
		{
			keyFile.close();
			certificateFile.close();

			Botan::DataSource_Stream keySource(keyPath, true);
			std::unique_ptr<Botan::Private_Key> key = Botan::PKCS8::load_key(keySource);
			return std::make_shared<CredentialManager>(ReadCertificates(certificatePath), std::move(key));
		}

		if (autoGenerate)
		{
			return Generate(rng, certificatePath, keyPath);
		}
	}
	catch (const std::exception& e)
	{
		FatalError("%s", e.what());
	}

	FatalError("Could not open TLS certificate pair");
}
}
