/*
 * Loads server TLS credentials from a certificate and a key file in a temporary folder, then
 * checks what is presented and what is left on disk. With neither file there, a pair is made and
 * written, and later loads serve that same pair. When the files are incomplete, unreadable or do
 * not belong together, a certificate is still presented but the files keep their contents.
 */
#include "ServerTlsCredentials.h"

#include <botan/x509cert.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;

// The certificate chain the credentials present to a client asking for RSA.
std::vector<Botan::X509_Certificate> Chain(Botan::Credentials_Manager& credentials, const std::string& host = "")
{
	return credentials.cert_chain({"RSA"}, "tls-server", host);
}

std::string ReadFile(const fs::path& path)
{
	std::ifstream file(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class TlsCredentials : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Process id and test name keep tests running at the same time out of each other's files.
		m_folder = fs::temp_directory_path() /
		           ("servernet-tls-" + std::to_string(::getpid()) + "-" +
		            ::testing::UnitTest::GetInstance()->current_test_info()->name());
		fs::create_directories(m_folder);
	}

	void TearDown() override { fs::remove_all(m_folder); }

	std::string Certificate() const { return (m_folder / "server-tls.crt").string(); }
	std::string Key() const { return (m_folder / "server-tls.key").string(); }

	std::shared_ptr<Botan::Credentials_Manager> Load() { return ky::LoadOrCreateServerTlsCredentials(Certificate(), Key()); }

	fs::path m_folder;
};

TEST_F(TlsCredentials, MakesAPairOnceAndServesItFromTheFilesAfterwards)
{
	auto first = Load();
	ASSERT_EQ(Chain(*first).size(), 1u);
	ASSERT_TRUE(fs::exists(Certificate()));
	ASSERT_TRUE(fs::exists(Key()));
	// The key must be readable and writable by its owner and by nobody else.
	EXPECT_EQ(fs::status(Key()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

	auto second = Load();
	EXPECT_EQ(Chain(*second).front(), Chain(*first).front());
	EXPECT_NE(second->private_key_for(Chain(*second).front(), "tls-server", ""), nullptr);
}

TEST_F(TlsCredentials, PresentsTheCertificateWhateverHostTheClientNames)
{
	auto credentials = Load();
	EXPECT_EQ(Chain(*credentials, "localhost").size(), 1u);
	// The pair is RSA, so a client asking for ECDSA alone gets no chain.
	EXPECT_TRUE(credentials->cert_chain({"ECDSA"}, "tls-server", "").empty());
}

TEST_F(TlsCredentials, LeavesAHalfInstalledPairAsItIs)
{
	{
		// The temporary stream closes at the end of the statement, so the text is written out
		// before Load runs.
		std::ofstream(Certificate()) << "operator's certificate\n";
	}
	auto credentials = Load();
	EXPECT_EQ(Chain(*credentials).size(), 1u);
	EXPECT_EQ(ReadFile(Certificate()), "operator's certificate\n");
	EXPECT_FALSE(fs::exists(Key()));
}

TEST_F(TlsCredentials, FallsBackWithoutTouchingUnreadableOrMismatchedFiles)
{
	// A valid pair from one run, then the key of another.
	Load();
	std::string certificate = ReadFile(Certificate());
	fs::path other = m_folder / "other";
	fs::create_directories(other);
	ky::LoadOrCreateServerTlsCredentials((other / "c").string(), (other / "k").string());
	// The key file already exists from the first Load; without overwrite_existing the copy would
	// throw.
	fs::copy_file(other / "k", Key(), fs::copy_options::overwrite_existing);
	std::string mismatchedKey = ReadFile(Key());

	auto mismatched = Load();
	ASSERT_EQ(Chain(*mismatched).size(), 1u);
	// A certificate that differs from the file's shows that a replacement was presented, not the
	// mismatched pair.
	EXPECT_NE(Chain(*mismatched).front().PEM_encode(), certificate);
	EXPECT_EQ(ReadFile(Key()), mismatchedKey);

	{
		std::ofstream(Key(), std::ios::trunc) << "not a key";
	}
	auto unreadable = Load();
	EXPECT_EQ(Chain(*unreadable).size(), 1u);
	EXPECT_EQ(ReadFile(Key()), "not a key");
	EXPECT_EQ(ReadFile(Certificate()), certificate);
}
}
