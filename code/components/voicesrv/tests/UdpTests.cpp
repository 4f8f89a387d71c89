// Voice over the game socket, in process: the server-list ping, binding a
// client's UDP address by decryption, the failure count and the purge,
// sealed relaying and the paced resync requests.

#include "VoiceTestSupport.h"

#include "VoiceRelay.h"
#include "VoiceUdp.h"

#include "core/UdpInterceptor.h"

#include <numeric>

namespace ky
{
namespace
{
struct Sent
{
	net::PeerAddress to;
	std::vector<uint8_t> bytes;
};

// The client's end of one voice client's crypt: it seals with the
// server's decrypt nonce and opens with the server's encrypt nonce.
struct ClientSide
{
	VoiceCryptState crypt;

	explicit ClientSide(const VoiceClient* client)
	{
		crypt.key = client->crypt.key;
		mbedtls_aes_setkey_enc(&crypt.encryptKey, crypt.key.data(), 128);
		mbedtls_aes_setkey_dec(&crypt.decryptKey, crypt.key.data(), 128);
		crypt.encryptNonce = client->crypt.decryptNonce;
		// As a client takes the server's nonce: with a history that matches
		// no packet yet, so that the first copy after a skipped one (the
		// echo the test discards) is not taken for a replay.
		crypt.StartDecryptNonce(client->crypt.encryptNonce);
		crypt.valid = true;
	}

	std::vector<uint8_t> Seal(const std::vector<uint8_t>& plain)
	{
		std::vector<uint8_t> packet(plain.size() + kVoiceCryptOverhead);
		crypt.Encrypt(plain.data(), packet.data(), plain.size());
		return packet;
	}

	std::optional<std::vector<uint8_t>> Open(const std::vector<uint8_t>& packet)
	{
		std::vector<uint8_t> plain(packet.size() - kVoiceCryptOverhead);
		if (!crypt.Decrypt(packet.data(), plain.data(), packet.size()))
		{
			return std::nullopt;
		}
		return plain;
	}
};

const std::vector<uint8_t> kVoice = {0x80, 0x01, 0x04, 'o', 'p', 'u', 's'};

class Udp : public VoiceTest
{
protected:
	void SetUp() override
	{
		VoiceTest::SetUp();
		
		interceptor = MakeRef<ky::UdpInterceptor>();
		interceptor->SetSendFunction([this](const net::PeerAddress& to, std::string_view bytes) {
			sent.push_back({to, std::vector<uint8_t>(bytes.begin(), bytes.end())});
		});
	}

	void TearDown() override
	{
		VoiceTest::TearDown();
		
	}

	// Whether the voice server took the datagram.
	bool Offer(const std::string& from, const std::vector<uint8_t>& bytes,
	           std::chrono::milliseconds waited = std::chrono::milliseconds(0))
	{
		bool taken = false;
		EXPECT_TRUE(Server().Udp().OnPacket(interceptor.GetRef(), *net::PeerAddress::FromString(from), bytes.data(),
		                              bytes.size(), waited, &taken));
		return taken;
	}

	std::vector<Sent> TakeSent() { return std::exchange(sent, {}); }

	bool PingAnswered(const std::string& from)
	{
		std::vector<uint8_t> ping = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
		bool taken = Offer(from, ping);
		return taken && TakeSent().size() == 1;
	}

	fwRefContainer<ky::UdpInterceptor> interceptor;
	std::vector<Sent> sent;
};

TEST_F(Udp, TheServerListPingGetsTheCountsByteForByte)
{
	Join("a");
	Connect();
	std::vector<uint8_t> ping = {0, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4};
	EXPECT_TRUE(Offer("[::ffff:192.0.2.7]:9000", ping));
	auto replies = TakeSent();
	ASSERT_EQ(replies.size(), 1u);
	EXPECT_EQ(replies[0].to.ToString(), "[::ffff:192.0.2.7]:9000");
	uint32_t maxUsers = uint32_t(TestVoiceSettings().GetInt(kConfMaxUsers));
	std::vector<uint8_t> expected = {0, 1, 4, 0, 0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 0, 0, 0, 2,
	                                 uint8_t(maxUsers >> 24), uint8_t(maxUsers >> 16), uint8_t(maxUsers >> 8),
	                                 uint8_t(maxUsers), 0, 0x02, 0x32, 0x80};
	EXPECT_EQ(replies[0].bytes, expected);

	for (auto other : {std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}, std::vector<uint8_t>{0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8}})
	{
		EXPECT_FALSE(Offer("[::ffff:192.0.2.7]:9000", other));
	}
	EXPECT_TRUE(TakeSent().empty());
}

TEST_F(Udp, TheFirstDecryptableDatagramBindsTheClientsAddress)
{
	auto streamA = Join("a");
	auto streamB = Join("b");
	auto* a = ClientOf("a");
	auto* b = ClientOf("b");
	ClientSide sideA(a), sideB(b);

	// a, the older client, is tried first and fails; b's key opens it.
	EXPECT_TRUE(Offer("[::ffff:127.0.0.1]:40002", sideB.Seal({0x20, 0x09})));
	EXPECT_EQ(b->udpAddress.ToString(), "[::ffff:127.0.0.1]:40002");
	EXPECT_TRUE(b->usesUdp);
	EXPECT_EQ(a->udpAddress.GetAddressFamily(), AF_UNSPEC);
	auto pong = TakeSent();
	ASSERT_EQ(pong.size(), 1u) << "the UDP ping comes back";
	EXPECT_EQ(sideB.Open(pong[0].bytes), (std::vector<uint8_t>{0x20, 0x09}));

	EXPECT_TRUE(Offer("[::ffff:127.0.0.1]:40001", sideA.Seal({0x20, 0x01})));
	TakeSent();
	streamB->TakeFrames();

	EXPECT_TRUE(Offer("[::ffff:127.0.0.1]:40001", sideA.Seal(kVoice)));
	auto relayed = TakeSent();
	ASSERT_EQ(relayed.size(), 1u);
	EXPECT_EQ(relayed[0].to.ToString(), "[::ffff:127.0.0.1]:40002");
	std::vector<uint8_t> copy = {0x83, uint8_t(a->session), 0x01, 0x04, 'o', 'p', 'u', 's'};
	EXPECT_EQ(sideB.Open(relayed[0].bytes), copy);
	EXPECT_TRUE(FindFrame(streamB->TakeFrames(), kMsgUDPTunnel) == nullptr) << "nothing tunnelled beside it";
}

// Late voice is worthless: a bound client's datagram that waited too long at
// the socket is taken and dropped unopened, and the next timely one is
// relayed as usual (the crypt state skips the dropped nonces as lost).
TEST_F(Udp, VoiceThatWaitedTooLongAtTheSocketIsDroppedUnopened)
{
	auto streamA = Join("a");
	auto streamB = Join("b");
	auto* a = ClientOf("a");
	ClientSide sideA(a), sideB(ClientOf("b"));
	ASSERT_TRUE(Offer("[::ffff:127.0.0.1]:40001", sideA.Seal({0x20, 0x01})));
	ASSERT_TRUE(Offer("[::ffff:127.0.0.1]:40002", sideB.Seal({0x20, 0x02})));
	TakeSent();

	struct Case
	{
		int waitedMs;
		bool relayed;
	};
	for (Case c : {Case{0, true}, Case{100, true}, Case{150, true}, Case{151, false}, Case{5000, false},
	               Case{1, true}})
	{
		uint32_t goodBefore = a->crypt.good;
		EXPECT_TRUE(Offer("[::ffff:127.0.0.1]:40001", sideA.Seal(kVoice), std::chrono::milliseconds(c.waitedMs)))
		    << c.waitedMs;
		auto relayed = TakeSent();
		ASSERT_EQ(relayed.size(), c.relayed ? 1u : 0u) << c.waitedMs;
		EXPECT_EQ(a->crypt.good - goodBefore, c.relayed ? 1u : 0u) << c.waitedMs << " ms: opened only when relayed";
		if (c.relayed)
		{
			EXPECT_TRUE(sideB.Open(relayed[0].bytes)) << c.waitedMs;
		}
	}

	// The server-list ping is no voice: answered however long it waited.
	EXPECT_TRUE(Offer("[::ffff:192.0.2.7]:9000", {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, std::chrono::seconds(3)));
	EXPECT_EQ(TakeSent().size(), 1u);
}

TEST_F(Udp, AClientOnAnotherHostIsNoCandidate)
{
	Join("a");
	ClientSide side(ClientOf("a"));
	EXPECT_FALSE(Offer("[::ffff:127.0.0.9]:40001", side.Seal(kVoice)));
	EXPECT_FALSE(PingAnswered("[::ffff:127.0.0.9]:40001")) << "cached as not a voice client";
}

TEST_F(Udp, SevenUndecryptableDatagramsLeaveTheAddressToTheGameUntilThePurge)
{
	Join("a");
	const std::string from = "[::ffff:127.0.0.1]:41000";
	std::vector<uint8_t> noise(40, 0x5A);
	for (int i = 0; i < 7; ++i)
	{
		EXPECT_FALSE(Offer(from, noise)) << i;
		EXPECT_TRUE(i == 6 || PingAnswered(from)) << i;
	}
	EXPECT_FALSE(PingAnswered(from));
	ClientSide side(ClientOf("a"));
	EXPECT_FALSE(Offer(from, side.Seal(kVoice))) << "even a good datagram waits for the purge";

	{
		std::lock_guard lock(Server().StateLock());
		Server().Udp().PurgeAddressCache();
	}
	EXPECT_TRUE(PingAnswered(from));
	EXPECT_TRUE(Offer(from, side.Seal(kVoice)));
}

TEST_F(Udp, ADatagramLongerThan1024BytesIsOpenedOverItsFirst1024)
{
	auto streamA = Join("a");
	auto streamB = Join("b");
	ClientSide sideA(ClientOf("a"));
	std::vector<uint8_t> plain(1020, 'v');
	// One frame of 1016 bytes fills the packet: no positional data to cut.
	plain[0] = 0x80;
	plain[1] = 0x01;
	plain[2] = 0x83;
	plain[3] = 0xF8;
	auto packet = sideA.Seal(plain);
	packet.resize(1100, 0xEE);
	EXPECT_TRUE(Offer("[::ffff:127.0.0.1]:40001", packet));
	auto frames = streamB->TakeFrames();
	const Frame* tunnel = FindFrame(frames, kMsgUDPTunnel);
	ASSERT_TRUE(tunnel) << "b has no UDP: tunnelled";
	EXPECT_EQ(tunnel->body.size(), 1021u);
}

TEST_F(Udp, AClientWhosePacketsStopOpeningIsAskedToResyncAtAPace)
{
	auto stream = Join("a");
	auto* a = ClientOf("a");
	ClientSide side(a);
	const std::string from = "[::ffff:127.0.0.1]:40001";
	ASSERT_TRUE(Offer(from, side.Seal({0x20, 0x01})));
	stream->TakeFrames();
	std::vector<uint8_t> garbage(30, 0x33);

	EXPECT_TRUE(Offer(from, garbage)) << "a bound address's bad datagram is dropped";
	EXPECT_FALSE(FindFrame(stream->TakeFrames(), kMsgCryptSetup)) << "a good packet came less than 5 s ago";

	a->crypt.lastGood -= 6'000'000;
	a->crypt.lastRequest -= 6'000'000;
	Offer(from, garbage);
	auto frames = stream->TakeFrames();
	const Frame* request = FindFrame(frames, kMsgCryptSetup);
	ASSERT_TRUE(request);
	EXPECT_TRUE(request->body.empty());
	Offer(from, garbage);
	EXPECT_FALSE(FindFrame(stream->TakeFrames(), kMsgCryptSetup)) << "one request per 5 s";
}

TEST_F(Udp, TunnellingTakesAClientOffUdpAndClosingForgetsItsAddress)
{
	auto streamA = Join("a");
	auto streamB = Join("b");
	ClientSide sideB(ClientOf("b"));
	const std::string from = "[::ffff:127.0.0.1]:40002";
	ASSERT_TRUE(Offer(from, sideB.Seal({0x20, 0x01})));
	TakeSent();
	streamB->Deliver(RawFrame(kMsgUDPTunnel, "\x20\x05"));
	streamA->Deliver(RawFrame(kMsgUDPTunnel, std::string(kVoice.begin(), kVoice.end())));
	EXPECT_TRUE(TakeSent().empty());
	EXPECT_TRUE(FindFrame(streamB->TakeFrames(), kMsgUDPTunnel));

	streamB->Close();
	EXPECT_FALSE(Offer(from, sideB.Seal(kVoice))) << "no client has the address, and no host match either";
}
}
}
