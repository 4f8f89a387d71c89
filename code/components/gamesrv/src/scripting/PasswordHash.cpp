#include "scripting/PasswordHash.h"

#include <botan/auto_rng.h>
#include <botan/bcrypt.h>

#include <future>

namespace ky
{
std::string MakePasswordHash(const std::string& password)
{
	return std::async(std::launch::async, [password] {
		Botan::AutoSeeded_RNG random;
		return Botan::generate_bcrypt(password, random, kPasswordHashWorkFactor, 'b');
	}).get();
}

bool VerifyPasswordHash(const std::string& password, const std::string& hash)
{
	return std::async(std::launch::async, [password, hash] {
		try
		{
			return Botan::check_bcrypt(password, hash);
		}
		catch (const std::exception&)
		{
			// Botan throws for some malformed hashes (digits that are not, a
			// work factor out of its range) and returns false for others.
			return false;
		}
	}).get();
}
}
