#pragma once

// A server certificate chain and its private key, read from a PEM chain
// (server certificate first) and an unencrypted PKCS#8 key, or, when those
// cannot serve and generation is on, a new self-signed RSA 2048 / SHA-256
// pair valid for one year. The new pair is written (the key readable by the
// owner only) only where neither file exists, so later runs present the
// same certificate and an operator's file is never replaced. A file that is
// there but cannot be read, holds no certificate or key, or whose key does
// not belong to the certificate is reported by name.

#include "KyExport.h"

#include <botan/pk_keys.h>
#include <botan/rng.h>
#include <botan/x509cert.h>

#include <memory>
#include <string>
#include <vector>

namespace net
{
struct TlsCertificatePair
{
	std::vector<Botan::X509_Certificate> chain;
	std::unique_ptr<Botan::Private_Key> key;
};

// Without generation, a missing pair is the fatal error "Could not open TLS
// certificate pair" and a pair that cannot serve a fatal error naming the
// file at fault; with it, a warning names the problem and a new pair serves.
KY_EXPORT TlsCertificatePair LoadOrCreateTlsCertificatePair(Botan::RandomNumberGenerator& rng,
                                                            const std::string& certificatePath,
                                                            const std::string& keyPath, bool autoGenerate);
}
