#include "TlsCertificatePair.h"

#include "Error.h"
#include "console/Console.h"

#include <botan/data_src.h>
#include <botan/pk_algs.h>
#include <botan/pkcs8.h>
#include <botan/x509self.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include <fmt/printf.h>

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
constexpr const char* kChannel = "tcpsrv";

// Creates the file and never replaces one: an operator's file, or one that
// appeared meanwhile, stays as it is. The key is readable by the owner only.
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

// The whole file, or a problem that names it.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* problem)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
	{
		*problem = fmt::sprintf("Could not read %s: %s", path, strerror(errno));
		return std::nullopt;
	}
	std::string text;
	char buffer[4096];
	ssize_t n;
	while ((n = read(fd, buffer, sizeof(buffer))) > 0)
	{
		text.append(buffer, static_cast<size_t>(n));
	}
	int error = errno;
	close(fd);
	if (n < 0)
	{
		*problem = fmt::sprintf("Could not read %s: %s", path, strerror(error));
		return std::nullopt;
	}
	return text;
}

std::vector<Botan::X509_Certificate> ReadCertificates(Botan::DataSource& source)
{
	std::vector<Botan::X509_Certificate> certificates;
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

// The pair from the two files, or a problem that names the file at fault.
std::optional<TlsCertificatePair> ReadPair(const std::string& certificatePath, const std::string& keyPath,
                                            std::string* problem)
{
	std::optional<std::string> keyText = ReadWholeFile(keyPath, problem);
	std::optional<std::string> certificateText = keyText ? ReadWholeFile(certificatePath, problem) : std::nullopt;
	if (!certificateText)
	{
		return std::nullopt;
	}
	TlsCertificatePair pair;
	try
	{
		Botan::DataSource_Memory keySource(*keyText);
		pair.key = Botan::PKCS8::load_key(keySource);
	}
	catch (const std::exception& e)
	{
		*problem = fmt::sprintf("%s holds no readable unencrypted private key: %s", keyPath, e.what());
		return std::nullopt;
	}
	Botan::DataSource_Memory certificateSource(*certificateText);
	pair.chain = ReadCertificates(certificateSource);
	if (pair.chain.empty())
	{
		*problem = fmt::sprintf("%s holds no certificate", certificatePath);
		return std::nullopt;
	}
	try
	{
		if (pair.chain.front().load_subject_public_key()->public_key_bits() == pair.key->public_key_bits())
		{
			return pair;
		}
	}
	catch (const std::exception&)
	{
	}
	*problem = fmt::sprintf("%s is not the key of the certificate in %s", keyPath, certificatePath);
	return std::nullopt;
}

TlsCertificatePair Generate(Botan::RandomNumberGenerator& rng)
{
	Botan::X509_Cert_Options options("", kGeneratedValiditySeconds);
	options.country = "XX";
	options.common_name = kGeneratedCommonName;
	// Valid for one year from now (the options' default end), never a fixed date.
	options.end = Botan::X509_Time(std::chrono::system_clock::now() + std::chrono::seconds(kGeneratedValiditySeconds));

	TlsCertificatePair pair;
	pair.key = Botan::create_private_key("RSA", rng, "2048");
	pair.chain.push_back(Botan::X509::create_self_signed_cert(options, *pair.key, "SHA-256", rng));
	return pair;
}

// Write failures are not fatal: the new pair serves this run either way.
void WritePair(const TlsCertificatePair& pair, const std::string& certificatePath, const std::string& keyPath)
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
		// making a pair of its own.
		unlink(keyPath.c_str());
		console::PrintWarning(kChannel, "Could not write %s; the self-signed certificate serves this run only.\n",
		                      certificatePath);
		return;
	}
	console::Printf(kChannel, "Made a self-signed TLS certificate in %s and %s.\n", certificatePath, keyPath);
}
}

TlsCertificatePair LoadOrCreateTlsCertificatePair(Botan::RandomNumberGenerator& rng, const std::string& certificatePath,
                                                  const std::string& keyPath, bool autoGenerate)
{
	struct stat info{};
	bool haveCertificate = stat(certificatePath.c_str(), &info) == 0;
	bool haveKey = stat(keyPath.c_str(), &info) == 0;

	if (haveCertificate && haveKey)
	{
		std::string problem;
		if (auto pair = ReadPair(certificatePath, keyPath, &problem))
		{
			return std::move(*pair);
		}
		if (!autoGenerate)
		{
			FatalError("Could not open TLS certificate pair: %s", problem);
		}
		console::PrintWarning(kChannel, "%s; a self-signed certificate serves this run, and no file is changed.\n",
		                      problem);
	}
	else if (!autoGenerate)
	{
		FatalError("Could not open TLS certificate pair");
	}
	else if (haveCertificate || haveKey)
	{
		console::PrintWarning(kChannel, "%s is missing; a self-signed certificate serves this run, and %s is left as it is.\n",
		                      haveCertificate ? keyPath : certificatePath, haveCertificate ? certificatePath : keyPath);
	}

	TlsCertificatePair generated;
	try
	{
		generated = Generate(rng);
	}
	catch (const std::exception& e)
	{
		FatalError("%s", e.what());
	}
	if (!haveCertificate && !haveKey)
	{
		WritePair(generated, certificatePath, keyPath);
	}
	return generated;
}
}
