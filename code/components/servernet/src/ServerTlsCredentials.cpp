#include "ServerTlsCredentials.h"

#include "console/Console.h"

#include <botan/auto_rng.h>
#include <botan/data_src.h>
#include <botan/pk_algs.h>
#include <botan/pkcs8.h>
#include <botan/x509cert.h>
#include <botan/x509self.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace ky
{
namespace
{
constexpr const char* kChannel = "servernet";
// Marks the generated certificate as one nobody should trust.
constexpr const char* kGeneratedCommonName = "quovan-server.invalid";
constexpr uint32_t kGeneratedValiditySeconds = 365 * 24 * 60 * 60;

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

struct Pair
{
	std::vector<Botan::X509_Certificate> chain;
	std::unique_ptr<Botan::Private_Key> key;
};

std::vector<Botan::X509_Certificate> ReadChain(const std::string& path)
{
	std::vector<Botan::X509_Certificate> chain;
	Botan::DataSource_Stream source(path);
	while (!source.end_of_data())
	{
		size_t before = source.get_bytes_read();
		try
		{
			chain.emplace_back(source);
		}
		catch (const Botan::Exception&)
		{
			// Text between certificates is skipped; a parse that read nothing
			// means the rest is no certificate.
			if (source.get_bytes_read() == before)
			{
				break;
			}
		}
	}
	return chain;
}

// The reason the files cannot serve, or the pair.
std::optional<Pair> ReadPair(const std::string& certificatePath, const std::string& keyPath, std::string* problem)
{
	try
	{
		Pair pair;
		pair.chain = ReadChain(certificatePath);
		if (pair.chain.empty())
		{
			*problem = certificatePath + " holds no certificate";
			return std::nullopt;
		}
		Botan::DataSource_Stream keySource(keyPath, true);
		pair.key = Botan::PKCS8::load_key(keySource);
		if (pair.chain.front().load_subject_public_key()->public_key_bits() != pair.key->public_key_bits())
		{
			*problem = keyPath + " is not the key of the certificate in " + certificatePath;
			return std::nullopt;
		}
		return pair;
	}
	catch (const std::exception& error)
	{
		*problem = error.what();
		return std::nullopt;
	}
}

Pair Generate(Botan::RandomNumberGenerator& rng)
{
	Botan::X509_Cert_Options options("", kGeneratedValiditySeconds);
	options.country = "XX";
	options.common_name = kGeneratedCommonName;
	options.end = Botan::X509_Time(std::chrono::system_clock::now() + std::chrono::seconds(kGeneratedValiditySeconds));

	Pair pair;
	pair.key = Botan::create_private_key("RSA", rng, "2048");
	pair.chain.push_back(Botan::X509::create_self_signed_cert(options, *pair.key, "SHA-256", rng));
	return pair;
}

// Creates the file; never replaces one that appeared meanwhile.
bool WriteNewFile(const std::string& path, const std::string& text, mode_t mode)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
	if (fd < 0)
	{
		return false;
	}
	bool ok = fchmod(fd, mode) == 0;
	for (size_t written = 0; ok && written < text.size();)
	{
		ssize_t n = write(fd, text.data() + written, text.size() - written);
		ok = n > 0;
		written += ok ? static_cast<size_t>(n) : 0;
	}
	ok = close(fd) == 0 && ok;
	if (!ok)
	{
		unlink(path.c_str());
	}
	return ok;
}

void WritePair(const Pair& pair, const std::string& certificatePath, const std::string& keyPath)
{
	if (!WriteNewFile(keyPath, Botan::PKCS8::PEM_encode(*pair.key), 0600))
	{
		console::PrintWarning(kChannel, "Could not write %s; the self-signed certificate serves this run only.\n",
		                      keyPath);
		return;
	}
	if (!WriteNewFile(certificatePath, pair.chain.front().PEM_encode(), 0644))
	{
		// A key without its certificate would only stop the next run from
		// generating a pair of its own.
		unlink(keyPath.c_str());
		console::PrintWarning(kChannel, "Could not write %s; the self-signed certificate serves this run only.\n",
		                      certificatePath);
		return;
	}
	console::Printf(kChannel, "Made a self-signed TLS certificate in %s and %s.\n", certificatePath, keyPath);
}

std::shared_ptr<Botan::Credentials_Manager> Serve(Pair&& pair)
{
	return std::make_shared<ServerCredentials>(std::move(pair.chain), std::move(pair.key));
}
}

std::shared_ptr<Botan::Credentials_Manager> LoadOrCreateServerTlsCredentials(const std::string& certificatePath,
                                                                            const std::string& keyPath)
{
	std::error_code error;
	bool haveCertificate = std::filesystem::exists(certificatePath, error);
	bool haveKey = std::filesystem::exists(keyPath, error);

	if (haveCertificate && haveKey)
	{
		std::string problem;
		if (auto pair = ReadPair(certificatePath, keyPath, &problem))
		{
			return Serve(std::move(*pair));
		}
		console::PrintWarning(kChannel, "TLS certificate not used (%s); serving a self-signed certificate.\n",
		                      problem);
	}
	else if (haveCertificate || haveKey)
	{
		console::PrintWarning(kChannel, "%s is missing; serving a self-signed certificate.\n",
		                      haveCertificate ? keyPath : certificatePath);
	}

	Botan::AutoSeeded_RNG rng;
	Pair pair = Generate(rng);
	if (!haveCertificate && !haveKey)
	{
		WritePair(pair, certificatePath, keyPath);
	}
	return Serve(std::move(pair));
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
