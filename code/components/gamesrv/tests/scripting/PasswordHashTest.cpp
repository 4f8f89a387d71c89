// bcrypt hashes: what the server makes verifies, hashes other tools made
// (python's bcrypt, Apache's htpasswd -B) verify, and wrong passwords or
// malformed hashes give false rather than an error.

#include "scripting/PasswordHash.h"

#include <gtest/gtest.h>

#include <string>

namespace ky
{
namespace
{
TEST(PasswordHash, AHashIsBcryptAtWorkFactorTenAndVerifiesItsPasswordOnly)
{
	std::string hash = MakePasswordHash("hunter2");
	// A bcrypt hash is 7 characters of version and cost, 22 of salt and 31 of digest, which makes
	// 60.
	EXPECT_EQ(hash.size(), 60u);
	EXPECT_EQ(hash.substr(0, 7), "$2b$10$");
	EXPECT_TRUE(VerifyPasswordHash("hunter2", hash));
	EXPECT_FALSE(VerifyPasswordHash("hunter3", hash));
	EXPECT_FALSE(VerifyPasswordHash("", hash));
	// Every hash has a salt of its own.
	EXPECT_NE(MakePasswordHash("hunter2"), hash);
}

TEST(PasswordHash, HashesOfOtherToolsVerify)
{
	struct Case
	{
		const char* tool;
		const char* password;
		const char* hash;
	};
	// The prefixes 2a, 2b and 2y must all be accepted, and the costs run from 4 to 6, so verifying
	// has to take the cost from the hash and not assume the ten of MakePasswordHash.
	const Case cases[] = {
		{"python bcrypt 2b", "hunter2", "$2b$04$8l.6ipv3/DjFuWXvZODgIeZwSCmwGeaj3mTGKEP95Ctx1a7L8/QZG"},
		{"python bcrypt 2a, empty password", "", "$2a$05$uftLeIhqvOu2eyIOh3EYDOh1c5seAmAGOPWvPAh2D61ZnGPjzbovK"},
		{"python bcrypt, UTF-8 and quotes", "p\xc3\xa4ss w\"rd",
		 "$2b$06$qKP1s6BbIUzAs9sVMSWmpuQ1vOx1dE3eopxIjUmKRRQhz/a0DVUOC"},
		{"htpasswd -B", "correct horse", "$2y$05$93SOcLyKMIMRU6DUggOcZesyriijcn9KyVlGoiS6WyLoh7haMOuyO"},
		{"htpasswd -B -C 4", "x", "$2y$04$1fXfLzThAPx9SzA85zKhgO/W1h0UnEWKhNsxc629.pUi1skBDuJlu"},
	};
	for (const auto& entry : cases)
	{
		EXPECT_TRUE(VerifyPasswordHash(entry.password, entry.hash)) << entry.tool;
		EXPECT_FALSE(VerifyPasswordHash(std::string(entry.password) + "!", entry.hash)) << entry.tool;
	}
}

TEST(PasswordHash, MalformedHashesVerifyFalse)
{
	// This hash verifies for "correct horse", as the htpasswd case above shows, so each false
	// below comes from the damage and not from a wrong password.
	const std::string good = "$2y$05$93SOcLyKMIMRU6DUggOcZesyriijcn9KyVlGoiS6WyLoh7haMOuyO";
	// From the "$2x" entry on, the length is the right 60, so a length check alone can't refuse
	// them. For example, substr(6) drops "$2y$05", and "$2y$99" in its place changes only the
	// cost, to one above bcrypt's limit of 31.
	const std::string malformed[] = {
		"",
		"not a hash",
		good.substr(0, 59),
		good + "x",
		"$2x" + good.substr(3),
		"$1$" + good.substr(3),
		"$2y$ab" + good.substr(6),
		"$2y$99" + good.substr(6),
		"$2y$00" + good.substr(6),
		"$2y$05$" + std::string(53, '!'),
		std::string(60, '\xff'),
	};
	for (const auto& hash : malformed)
	{
		EXPECT_FALSE(VerifyPasswordHash("correct horse", hash)) << hash;
	}
}
}
}
