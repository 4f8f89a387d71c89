#pragma once

// The one certificate and key that every TLS endpoint of the process
// presents, read from "server-tls.crt" (a PEM chain, server certificate
// first) and "server-tls.key" (an unencrypted PKCS#8 key) in the working
// folder. With neither file there, a self-signed RSA 2048 pair is made once
// and written to both (the key readable by the owner only), so later runs
// present the same certificate. When only one of them is there, or they
// cannot be read, or the key does not belong to the certificate, a
// warning names the problem and a self-signed pair serves this run without
// touching the files: an operator's half-installed pair is never replaced.

#include <botan/credentials_manager.h>

#include <memory>
#include <string>

namespace ky
{
inline constexpr const char* kServerCertificateFile = "server-tls.crt";
inline constexpr const char* kServerKeyFile = "server-tls.key";

// Any thread; the first call decides, later calls share its answer.
std::shared_ptr<Botan::Credentials_Manager> GetServerTlsCredentials();

// The deciding step on its own, for other paths than the working folder's.
std::shared_ptr<Botan::Credentials_Manager> LoadOrCreateServerTlsCredentials(const std::string& certificatePath,
                                                                            const std::string& keyPath);
}
