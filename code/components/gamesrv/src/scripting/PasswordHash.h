#pragma once

// bcrypt password hashes for scripts, on Botan 2. Hashes are made at work
// factor 10 in the "$2b$" form with a salt from Botan's auto-seeded random
// generator. Verifying takes what Botan 2 takes: the "$2a$", "$2b$" and
// "$2y$" forms (one algorithm here; the letters differ only in other
// implementations' old faults), 60 characters, work factors 4 to 18.
// Anything else, malformed or not, verifies false.
//
// Each call hashes on a worker thread of its own and waits for it, so the
// hashing never runs on the calling loop; the caller holds no lock while it
// waits.

#include "KyExport.h"

#include <string>

namespace ky
{
constexpr int kPasswordHashWorkFactor = 10;

KY_EXPORT std::string MakePasswordHash(const std::string& password);
KY_EXPORT bool VerifyPasswordHash(const std::string& password, const std::string& hash);
}
