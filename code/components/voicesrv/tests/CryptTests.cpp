// The voice crypt: OCB2 against the published OCB2-AES-128 vectors (the
// test client's own OCB2 checks the same ones) and, for packets of many
// blocks, against what the test client's OCB2 seals; the packet form, and
// the nonce window: in order, lost, late, replayed, the bound of the late
// window and the wrap into nonce byte 1.

#include "VoiceCrypt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

namespace ky
{
namespace
{
std::vector<uint8_t> FromHex(const std::string& hex)
{
	std::vector<uint8_t> bytes;
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
	{
		bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
	}
	return bytes;
}

std::vector<uint8_t> Counting(size_t length, uint8_t start = 0)
{
	std::vector<uint8_t> bytes(length);
	std::iota(bytes.begin(), bytes.end(), start);
	return bytes;
}

void Key(VoiceCryptState& state, const std::vector<uint8_t>& key)
{
	std::copy(key.begin(), key.end(), state.key.begin());
	mbedtls_aes_setkey_enc(&state.encryptKey, state.key.data(), 128);
	mbedtls_aes_setkey_dec(&state.decryptKey, state.key.data(), 128);
	state.valid = true;
}

struct Vector
{
	size_t length;
	const char* cipher;
	const char* tag;
};

std::string Hex(const std::vector<uint8_t>& bytes)
{
	std::string text;
	for (uint8_t b : bytes)
	{
		char pair[3];
		std::snprintf(pair, sizeof(pair), "%02x", b);
		text += pair;
	}
	return text;
}

// 64-bit FNV-1a, to name a long ciphertext in a line.
std::string Fingerprint(const std::vector<uint8_t>& bytes)
{
	uint64_t hash = 0xcbf29ce484222325u;
	for (uint8_t b : bytes)
	{
		hash = (hash ^ b) * 0x100000001b3u;
	}
	char text[17];
	std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
	return text;
}

// Under key and nonce 00 01 .. 0f, seals each vector's message, compares
// the ciphertext (as `name` writes it) and the tag, and opens it again.
template<size_t N>
void ExpectVectors(const Vector (&vectors)[N], std::string (*name)(const std::vector<uint8_t>&))
{
	VoiceCryptState state;
	Key(state, Counting(16));
	CryptBlock nonce;
	std::iota(nonce.begin(), nonce.end(), uint8_t(0));
	for (const auto& v : vectors)
	{
		auto plain = Counting(v.length);
		std::vector<uint8_t> cipher(v.length), opened(v.length);
		CryptBlock tag, openedTag;
		Ocb2Encrypt(state.encryptKey, nonce, plain.data(), cipher.data(), v.length, tag);
		EXPECT_EQ(name(cipher), v.cipher) << v.length;
		EXPECT_EQ(std::vector<uint8_t>(tag.begin(), tag.end()), FromHex(v.tag)) << v.length;
		Ocb2Decrypt(state.encryptKey, state.decryptKey, nonce, cipher.data(), opened.data(), v.length, openedTag);
		EXPECT_EQ(opened, plain) << v.length;
		EXPECT_EQ(openedTag, tag) << v.length;
	}
}

// Key and nonce 00 01 .. 0f, message 00 01 .. (length - 1).
const Vector kVectors[] = {
	{0, "", "bf3108130773ad5ec70ec69e7875a7b0"},
	{8, "c636b3a868f429bb", "a45f5fdea5c088d1d7c8be37cabc8c5c"},
	{16, "52e48f5d19fe2d9869f0c4a4b3d2be57", "f7ee49ae7aa5b5e6645db6b3966136f9"},
	{24, "f75d6bc8b4dc8d66b836a2b08b32a636cc579e145d323beb", "a1a50f822819d6e0a216784ac24ac84c"},
	{32, "f75d6bc8b4dc8d66b836a2b08b32a636cec3c555037571709da25e1bb0421a27", "09ca6c73f0b5c6c5fd587122d75f2aa3"},
	{40, "f75d6bc8b4dc8d66b836a2b08b32a6369f1cd3c5228d79fd6c267f5f6aa7b231c7dfb9d59951ae9c",
	 "9db0cdf880f73e3e10d4eb3217766688"},
};

TEST(Ocb2, MatchesThePublishedVectorsBothWays)
{
	ExpectVectors(kVectors, Hex);
}

// Key and nonce 00 01 .. 0f, message 00 01 .. ff 00 01 ..: the fingerprint
// of the ciphertext and the tag, as the test client's OCB2 seals them.
const Vector kLongVectors[] = {
	{127, "725e459ca9e1eb6e", "29e37359f7ce52968b6e42b689025627"},
	{128, "2f6ab39176019f79", "9ae0c586007cc6e4c65346253f2fb0d2"},
	{129, "bbc8b6c0f750a70d", "ff52ecbd0c6c865a061909c9c1c02bed"},
	{240, "490f6bf1ecac5e37", "a555c55ebfbc27e2b9c9201f897e3e75"},
	{241, "f27ca7cb6783b647", "1fa14b51f6eff244cbaec7e5625f2024"},
	{256, "56dc857eb10b3af9", "052cc899df371e7b62943fb144bcf98f"},
	{257, "5dbe6f990a8f5b57", "f3d161ed9948b005d207b5adb0097d44"},
	{1020, "d8fe8a0b51531991", "832fcbe5ed258c273447101f0a06c14d"},
};

TEST(Ocb2, LongPacketsSealAsTheClientsDoAndOpenAgain)
{
	ExpectVectors(kLongVectors, Fingerprint);
}

// A sender and a receiver of one direction, sharing key and nonce.
class CryptPair : public ::testing::Test
{
protected:
	void SetUp() override { Start(0x10); }

	void Start(uint8_t firstNonceByte, uint8_t secondNonceByte = 7)
	{
		sender.Reset();
		receiver.Reset();
		Key(sender, Counting(16, 0x40));
		Key(receiver, Counting(16, 0x40));
		sender.encryptNonce = {firstNonceByte, secondNonceByte};
		receiver.StartDecryptNonce(sender.encryptNonce);
		packets.clear();
	}

	// Seals `count` packets in order; packets[i] carries nonce byte
	// first + 1 + i.
	void Seal(size_t count, size_t length = 20)
	{
		for (size_t i = 0; i < count; ++i)
		{
			auto plain = Counting(length, uint8_t(packets.size()));
			std::vector<uint8_t> packet(length + kVoiceCryptOverhead);
			sender.Encrypt(plain.data(), packet.data(), length);
			packets.push_back(packet);
		}
	}

	bool Open(size_t index)
	{
		const auto& packet = packets.at(index);
		std::vector<uint8_t> plain(packet.size() - kVoiceCryptOverhead);
		bool opened = receiver.Decrypt(packet.data(), plain.data(), packet.size());
		if (opened)
		{
			EXPECT_EQ(plain, Counting(plain.size(), uint8_t(index)));
		}
		return opened;
	}

	VoiceCryptState sender, receiver;
	std::vector<std::vector<uint8_t>> packets;
};

TEST_F(CryptPair, APacketIsTheNonceByteThreeTagBytesAndTheCiphertext)
{
	Seal(1);
	EXPECT_EQ(packets[0].size(), 24u);
	EXPECT_EQ(packets[0][0], 0x11);
	EXPECT_EQ(sender.encryptNonce[0], 0x11);
	EXPECT_TRUE(Open(0));
	EXPECT_EQ(receiver.decryptNonce[0], 0x11);
}

TEST_F(CryptPair, InOrderPacketsCountNothingLost)
{
	Seal(3);
	EXPECT_TRUE(Open(0));
	EXPECT_TRUE(Open(1));
	EXPECT_TRUE(Open(2));
	EXPECT_EQ(receiver.good, 3u);
	EXPECT_EQ(receiver.lost, 0u);
	EXPECT_EQ(receiver.late, 0u);
}

// Second nonce byte 0 is a fresh key's one chance in 256 that an empty
// history would take for a replay.
TEST_F(CryptPair, AGapCountsLostAndTheMissingPacketArrivesLate)
{
	for (uint8_t secondNonceByte : {uint8_t(7), uint8_t(0)})
	{
		Start(0x10, secondNonceByte);
		Seal(3);
		EXPECT_TRUE(Open(0));
		EXPECT_TRUE(Open(2)) << int(secondNonceByte);
		EXPECT_EQ(receiver.lost, 1u);
		EXPECT_TRUE(Open(1)) << int(secondNonceByte);
		EXPECT_EQ(receiver.late, 1u);
		EXPECT_EQ(receiver.lost, 0u);
		EXPECT_EQ(receiver.decryptNonce[0], packets[2][0]) << "a late packet leaves the nonce where it was";
	}
}

TEST_F(CryptPair, AReplayedPacketIsRefused)
{
	Seal(3);
	EXPECT_TRUE(Open(0));
	EXPECT_TRUE(Open(2));
	EXPECT_TRUE(Open(1));
	EXPECT_FALSE(Open(1));
	EXPECT_FALSE(Open(2));
	EXPECT_EQ(receiver.good, 3u);
}

TEST_F(CryptPair, TheLateWindowEndsTwentyNineBehind)
{
	struct Case
	{
		size_t behind;
		bool taken;
	};
	for (const Case c : {Case{29, true}, Case{30, false}, Case{31, false}})
	{
		Start(0x10);
		Seal(40);
		size_t newest = 39, late = newest - c.behind;
		EXPECT_TRUE(Open(newest));
		EXPECT_EQ(Open(late), c.taken) << c.behind;
	}
}

TEST_F(CryptPair, TheFirstByteWrapsIntoTheSecond)
{
	Start(0xFD);
	Seal(4); // nonce bytes fe, ff, 00, 01
	EXPECT_TRUE(Open(0));
	EXPECT_TRUE(Open(1));
	EXPECT_TRUE(Open(2));
	EXPECT_EQ(receiver.decryptNonce[0], 0);
	EXPECT_EQ(receiver.decryptNonce[1], 8);
	EXPECT_TRUE(Open(3));
	EXPECT_EQ(sender.encryptNonce[1], 8);

	// Lost across the wrap, then a late packet from before it.
	Start(0xFD);
	Seal(4);
	EXPECT_TRUE(Open(0));
	EXPECT_TRUE(Open(3));
	EXPECT_EQ(receiver.lost, 2u);
	EXPECT_EQ(receiver.decryptNonce[1], 8);
	EXPECT_TRUE(Open(1));
	EXPECT_EQ(receiver.late, 1u);
	EXPECT_EQ(receiver.decryptNonce[1], 8);
}

TEST_F(CryptPair, EveryLengthAroundTheBlockSizeRoundTripsAndATamperedByteFails)
{
	for (size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 1020u})
	{
		Start(0x10);
		Seal(2, length);
		EXPECT_TRUE(Open(0)) << length;
		packets[1].back() ^= 0x01;
		EXPECT_FALSE(Open(1)) << length;
	}
}

TEST_F(CryptPair, FewerThanFourBytesNeverOpen)
{
	uint8_t plain[4];
	const uint8_t packet[3] = {0x11, 0, 0};
	EXPECT_FALSE(receiver.Decrypt(packet, plain, sizeof(packet)));
}
}
}
