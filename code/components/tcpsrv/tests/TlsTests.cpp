#include "TLSServer.h"

#include "MultiplexTcpServer.h"
#include "ServerFixture.h"
#include "TLSCredentials.h"
#include "ScratchFolder.h"
#include "TlsTestClient.h"

#include <botan/data_src.h>
#include <botan/pk_algs.h>
#include <botan/pkcs8.h>
#include <botan/x509self.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace
{
// One generated pair serves every connection test of the binary.
const ScratchFolder& SharedPairFolder()
{
	static const ScratchFolder folder("quovan-tls");
	return folder;
}

void TagConnections(const fwRefContainer<net::TcpServer>& server, const std::string& tag)
{
	server->SetConnectionCallback([tag](fwRefContainer<net::TcpServerStream> stream) {
		net::TcpServerStream* raw = stream.GetRef();
		stream->SetReadCallback([raw, tag](const std::vector<uint8_t>& bytes) {
			raw->Write(tag + ":" + std::string(bytes.begin(), bytes.end()) + ";");
		});
	});
}

class Tls : public testnet::ServerTest
{
protected:
	// A TLS server on its own port, with "h2" and "http/1.1" protocol servers
	// and its own callback for connections that agreed on neither.
	int StartTls()
	{
		int port = testnet::FreePort();
		m_tls = MakeTls(Listen(port));
		return port;
	}

	fwRefContainer<net::TLSServer> MakeTls(const fwRefContainer<net::TcpServer>& base)
	{
		auto tls = MakeRef<net::TLSServer>(base, SharedPairFolder() / "server-tls.crt",
		                                   SharedPairFolder() / "server-tls.key", true);
		tls->SetProtocolList({"h2", "http/1.1"});
		TagConnections(tls->GetProtocolServer("h2"), "h2");
		TagConnections(tls->GetProtocolServer("http/1.1"), "http/1.1");
		TagConnections(tls, "none");
		return tls;
	}

	fwRefContainer<net::TLSServer> m_tls;
};

struct AlpnCase
{
	std::vector<std::string> offered;
	std::string agreed;
	std::string reply;
};

class TlsAlpn : public Tls, public testing::WithParamInterface<AlpnCase>
{
};

TEST_P(TlsAlpn, RoutesByTheProtocolTheServerPrefers)
{
	const auto& c = GetParam();
	int port = StartTls();
	testnet::TlsClient client(port, c.offered);
	ASSERT_TRUE(client.Handshake());
	EXPECT_EQ(client.Protocol(), c.agreed);
	client.Send("ping");
	EXPECT_EQ(client.Receive(c.reply.size()), c.reply);
}

INSTANTIATE_TEST_SUITE_P(Table, TlsAlpn,
                         testing::Values(AlpnCase{{"http/1.1", "h2"}, "h2", "h2:ping;"},
                                         AlpnCase{{"http/1.1"}, "http/1.1", "http/1.1:ping;"},
                                         AlpnCase{{"spdy/3"}, "", "none:ping;"},
                                         AlpnCase{{}, "", "none:ping;"}));

TEST_F(Tls, ServerNameTheCertificateDoesNotCoverStillGetsTheOnlyChain)
{
	// The TLS library falls back to the default chain (with an
	// unrecognized_name warning), so clients that connect by host name work.
	int port = StartTls();
	testnet::TlsClient client(port, {"h2"}, "other.example");
	ASSERT_TRUE(client.Handshake(3s));
	client.Send("x");
	EXPECT_EQ(client.Receive(5), "h2:x;");
}

TEST_F(Tls, FailedHandshakeClosesTheConnectionBeforeTheIdleTimeout)
{
	int port = StartTls();
	testnet::Client client;
	ASSERT_TRUE(client.Connect(port));
	// A handshake record carrying an empty ClientHello.
	client.Send(std::string("\x16\x03\x01\x00\x04\x01\x00\x00\x00", 9));
	auto start = std::chrono::steady_clock::now();
	auto outcome = client.WaitForEnd(4s);
	EXPECT_TRUE(outcome == testnet::Client::Outcome::Closed || outcome == testnet::Client::Outcome::Reset);
	EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(Tls, PeerCloseNotifyEndsTheConnectionAndRunsTheCloseCallbackOnce)
{
	int port = testnet::FreePort();
	m_tls = MakeTls(Listen(port));
	std::atomic<int> closes{0};
	m_tls->GetProtocolServer("h2")->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream> stream) {
		stream->SetCloseCallback([&] { ++closes; });
	});

	testnet::TlsClient client(port, {"h2"});
	ASSERT_TRUE(client.Handshake());
	client.CloseNotify();
	EXPECT_TRUE(client.WaitForTcpEnd(2s));
	ASSERT_TRUE(testnet::WaitUntil([&] { return closes.load() == 1; }, 2s));
	std::this_thread::sleep_for(50ms);
	EXPECT_EQ(closes.load(), 1);
}

TEST_F(Tls, LargeWriteCompletesOnceAfterAllItsRecords)
{
	int port = testnet::FreePort();
	m_tls = MakeTls(Listen(port));
	std::atomic<int> completions{0};
	std::atomic<bool> result{false};
	const std::string payload(200000, 'p');
	m_tls->GetProtocolServer("h2")->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream> stream) {
		stream->Write(payload, [&](bool ok) {
			result = ok;
			++completions;
		});
	});

	testnet::TlsClient client(port, {"h2"});
	ASSERT_TRUE(client.Handshake());
	EXPECT_EQ(client.Receive(payload.size()).size(), payload.size());
	ASSERT_TRUE(testnet::WaitUntil([&] { return completions.load() == 1; }, 2s));
	EXPECT_TRUE(result.load());
}

TEST_F(Tls, WritesAfterTheConnectionEndedReportFalse)
{
	int port = testnet::FreePort();
	m_tls = MakeTls(Listen(port));
	std::promise<fwRefContainer<net::TcpServerStream>> accepted;
	m_tls->GetProtocolServer("h2")->SetConnectionCallback(
	    [&](fwRefContainer<net::TcpServerStream> stream) { accepted.set_value(stream); });

	auto future = accepted.get_future();
	{
		testnet::TlsClient client(port, {"h2"});
		ASSERT_TRUE(client.Handshake());
		ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
	}
	auto stream = future.get();
	ASSERT_TRUE(testnet::WaitUntil([&] { return stream->GetPeerAddress().GetAddressFamily() == AF_UNSPEC; }, 3s));

	std::promise<bool> written;
	stream->Write(std::string("late"), [&](bool ok) { written.set_value(ok); });
	auto outcome = written.get_future();
	ASSERT_EQ(outcome.wait_for(2s), std::future_status::ready);
	EXPECT_FALSE(outcome.get());
}

// The shared port of the server: plain text and TLS sorted by first bytes,
// even when the client sends them one byte per segment.
class SharedPort : public Tls
{
protected:
	int Start()
	{
		int port = testnet::FreePort();
		m_multiplexer = MakeRef<net::MultiplexTcpBindServer>(fwRefContainer<net::TcpServerFactory>(m_manager.GetRef()));
		m_multiplexer->Bind(testnet::Loopback(port));

		TagConnections(m_multiplexer->CreateServer([this](const std::vector<uint8_t>& bytes) {
			static const std::string get = "GET ";
			m_plainMatcherSaw = bytes.size();
			size_t n = std::min(bytes.size(), get.size());
			if (get.compare(0, n, std::string(bytes.begin(), bytes.begin() + n)) != 0)
			{
				return net::MultiplexPatternMatchResult::NoMatch;
			}
			return n == get.size() ? net::MultiplexPatternMatchResult::Match
			                       : net::MultiplexPatternMatchResult::NeedMoreData;
		}),
		               "plain");
		auto tlsChild = m_multiplexer->CreateServer([](const std::vector<uint8_t>& bytes) {
			if (bytes[0] != 0x16)
			{
				return net::MultiplexPatternMatchResult::NoMatch;
			}
			if (bytes.size() < 3)
			{
				return net::MultiplexPatternMatchResult::NeedMoreData;
			}
			return bytes[1] == 0x03 ? net::MultiplexPatternMatchResult::Match
			                        : net::MultiplexPatternMatchResult::NoMatch;
		});
		m_tls = MakeTls(tlsChild);
		return port;
	}

	void TearDown() override
	{
		Tls::TearDown();
		m_multiplexer.reset();
	}

	fwRefContainer<net::MultiplexTcpBindServer> m_multiplexer;
	// How many bytes the plain child's matcher was last shown.
	std::atomic<size_t> m_plainMatcherSaw{0};
};

TEST_F(SharedPort, TlsHandshakeSentByteByByteReachesTheTlsChild)
{
	int port = Start();
	testnet::TlsClient client(port, {"http/1.1", "h2"}, "", true);
	ASSERT_TRUE(client.Handshake(10s));
	EXPECT_EQ(client.Protocol(), "h2");
	client.Send("hello");
	EXPECT_EQ(client.Receive(9), "h2:hello;");
}

TEST_F(SharedPort, PlainTextSentByteByByteReachesThePlainChild)
{
	int port = Start();
	testnet::Client client;
	ASSERT_TRUE(client.Connect(port));
	// Each byte goes out once the matcher saw the ones before, so every one
	// is a read of its own.
	std::string request = "GET ";
	for (size_t i = 0; i < request.size(); ++i)
	{
		client.Send(request.substr(i, 1));
		ASSERT_TRUE(testnet::WaitUntil([&] { return m_plainMatcherSaw.load() == i + 1; })) << "byte " << i;
	}
	// The matched prefix is replayed as the child's first read.
	std::string reply;
	ASSERT_EQ(client.Receive(reply, 11), testnet::Client::Outcome::Data);
	EXPECT_EQ(reply, "plain:GET ;");
	client.Send("/");
	reply.clear();
	client.Receive(reply, 8);
	EXPECT_EQ(reply, "plain:/;");
}

class TlsFiles : public testing::Test
{
protected:
	void SetUp() override
	{
		testnet::TraceLog::Get();
		m_certificate = m_folder / "server-tls.crt";
		m_key = m_folder / "server-tls.key";
	}

	std::shared_ptr<net::CredentialManager> Load(bool generate)
	{
		Botan::AutoSeeded_RNG rng;
		return net::LoadOrCreateCredentials(rng, m_certificate.string(), m_key.string(), generate);
	}

	ScratchFolder m_folder{"quovan-tls"};
	fs::path m_certificate;
	fs::path m_key;
};

TEST_F(TlsFiles, MissingPairIsGeneratedSelfSignedForOneYearWithAPrivateKeyFile)
{
	auto credentials = Load(true);
	ASSERT_TRUE(fs::exists(m_certificate));
	ASSERT_TRUE(fs::exists(m_key));

	struct stat keyStat;
	ASSERT_EQ(stat(m_key.c_str(), &keyStat), 0);
	EXPECT_EQ(keyStat.st_mode & 0777, 0600u);
	EXPECT_NE(ReadText(m_key).find("-----BEGIN PRIVATE KEY-----"), std::string::npos);

	Botan::X509_Certificate certificate(m_certificate.string());
	EXPECT_TRUE(certificate.is_self_signed());
	EXPECT_EQ(certificate.subject_info("X520.Country").at(0), "XX");
	EXPECT_NE(certificate.subject_info("X520.CommonName").at(0).find(".invalid"), std::string::npos);
	EXPECT_EQ(certificate.signature_algorithm().get_oid().to_formatted_string(), "RSA/EMSA3(SHA-256)");
	auto key = certificate.load_subject_public_key();
	EXPECT_EQ(key->algo_name(), "RSA");
	EXPECT_EQ(key->key_length(), 2048u);

	auto now = std::chrono::system_clock::now();
	auto end = certificate.not_after().to_std_timepoint();
	EXPECT_GT(end, now + std::chrono::hours(24 * 364));
	EXPECT_LT(end, now + std::chrono::hours(24 * 366));

	ASSERT_EQ(credentials->GetCertificates().size(), 1u);
	EXPECT_EQ(credentials->GetCertificates()[0], certificate);
}

TEST_F(TlsFiles, OpenSslReadsTheGeneratedCertificate)
{
	Load(true);
	std::string command = "openssl x509 -noout -subject -in " + m_certificate.string() + " 2>&1";
	FILE* pipe = popen(command.c_str(), "r");
	ASSERT_NE(pipe, nullptr);
	char line[512] = {};
	std::string output;
	while (fgets(line, sizeof(line), pipe))
	{
		output += line;
	}
	EXPECT_EQ(pclose(pipe), 0) << output;
	EXPECT_NE(output.find("C = XX"), std::string::npos) << output;
}

TEST_F(TlsFiles, LoneFileIsKeptAndANewPairServesTheRunOnly)
{
	for (const fs::path* lone : {&m_certificate, &m_key})
	{
		const fs::path& other = lone == &m_certificate ? m_key : m_certificate;
		{
			std::ofstream file(*lone);
			file << "the operator's file\n";
		}
		auto credentials = Load(true);
		EXPECT_EQ(ReadText(*lone), "the operator's file\n") << *lone;
		EXPECT_FALSE(fs::exists(other)) << other;
		EXPECT_EQ(credentials->GetCertificates().size(), 1u);
		EXPECT_TRUE(testnet::TraceLog::Get().Contains(other.string() + " is missing")) << other;
		fs::remove(*lone);
	}
}

TEST_F(TlsFiles, UnreadableFileIsNamedAndNoFileIsChanged)
{
	Botan::AutoSeeded_RNG rng;
	auto key = Botan::create_private_key("RSA", rng, "2048");
	Botan::X509_Cert_Options options("pair.invalid/XX");
	const std::string goodKey = Botan::PKCS8::PEM_encode(*key);
	const std::string goodCertificate = Botan::X509::create_self_signed_cert(options, *key, "SHA-256", rng).PEM_encode();

	struct Case
	{
		const char* what;
		std::string certificate; // empty: a folder stands in the file's place
		std::string key;
		bool certificateAtFault;
	};
	const Case cases[] = {
		{"garbled key", goodCertificate, "-----BEGIN PRIVATE KEY-----\nAAAA\n", false},
		{"no certificate", "not a certificate\n", goodKey, true},
		{"key is a folder", goodCertificate, "", false},
		{"certificate is a folder", "", goodKey, true},
	};
	for (const auto& c : cases)
	{
		fs::remove_all(m_certificate);
		fs::remove_all(m_key);
		for (auto [path, text] : {std::pair{&m_certificate, &c.certificate}, std::pair{&m_key, &c.key}})
		{
			if (text->empty())
			{
				fs::create_directory(*path);
			}
			else
			{
				std::ofstream(*path) << *text;
			}
		}
		const fs::path& atFault = c.certificateAtFault ? m_certificate : m_key;

		auto credentials = Load(true);
		ASSERT_TRUE(credentials) << c.what;
		EXPECT_EQ(credentials->GetCertificates().size(), 1u) << c.what;
		EXPECT_TRUE(testnet::TraceLog::Get().Contains(atFault.string())) << c.what;
		for (auto [path, text] : {std::pair{&m_certificate, &c.certificate}, std::pair{&m_key, &c.key}})
		{
			if (text->empty())
			{
				EXPECT_TRUE(fs::is_directory(*path)) << c.what;
			}
			else
			{
				EXPECT_EQ(ReadText(*path), *text) << c.what << ": " << *path;
			}
		}
		EXPECT_DEATH(Load(false), "Could not open TLS certificate pair: .*" + atFault.filename().string()) << c.what;
	}
}

TEST_F(TlsFiles, ChainIsReadInOrderPastTrailingText)
{
	Botan::AutoSeeded_RNG rng;
	auto key = Botan::create_private_key("RSA", rng, "2048");
	Botan::X509_Cert_Options leafOptions("leaf.invalid/XX");
	Botan::X509_Cert_Options rootOptions("root.invalid/XX");
	auto leaf = Botan::X509::create_self_signed_cert(leafOptions, *key, "SHA-256", rng);
	auto root = Botan::X509::create_self_signed_cert(rootOptions, *key, "SHA-256", rng);
	{
		std::ofstream chain(m_certificate);
		chain << leaf.PEM_encode() << root.PEM_encode() << "\n";
		std::ofstream keyFile(m_key);
		keyFile << Botan::PKCS8::PEM_encode(*key);
	}

	auto credentials = Load(false);
	ASSERT_EQ(credentials->GetCertificates().size(), 2u);
	EXPECT_EQ(credentials->GetCertificates()[0], leaf);
	EXPECT_EQ(credentials->GetCertificates()[1], root);
}

TEST_F(TlsFiles, MissingPairWithoutGenerationIsFatal)
{
	EXPECT_DEATH(Load(false), "Could not open TLS certificate pair");
}
}
