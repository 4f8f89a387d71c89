#include "crypt.h"

#include "log.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

namespace
{
// One generator for the process, seeded from the kernel on first use.
// Owned by this file; every caller takes g_randomLock around it.
struct RandomSource
{
	mbedtls_entropy_context entropy;
	mbedtls_ctr_drbg_context drbg;

	RandomSource()
	{
		mbedtls_entropy_init(&entropy);
		mbedtls_ctr_drbg_init(&drbg);
		static constexpr char kPersonalisation[] = "quovan voice keys";
		if (mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy,
		                          reinterpret_cast<const unsigned char*>(kPersonalisation),
		                          sizeof(kPersonalisation) - 1) != 0)
		{
			Log_fatal("Could not seed the voice key generator");
		}
	}
};

std::mutex g_randomLock;

RandomSource& Source()
{
	static RandomSource source;
	return source;
}

constexpr size_t kBlock = 16;
constexpr size_t kTagBytes = 3;
// How far behind the last nonce a packet may arrive and still be taken.
constexpr int kLateWindow = 30;

// Blocks are worked on as two 64-bit words: every relayed copy runs a
// doubling and a few exclusive-ors per block for each listener.
uint64_t LoadBigEndian(const uint8_t* bytes)
{
	uint64_t word;
	std::memcpy(&word, bytes, sizeof(word));
	return std::endian::native == std::endian::little ? std::byteswap(word) : word;
}

void StoreBigEndian(uint8_t* bytes, uint64_t word)
{
	word = std::endian::native == std::endian::little ? std::byteswap(word) : word;
	std::memcpy(bytes, &word, sizeof(word));
}

void XorInto(CryptBlock& target, const uint8_t* bytes)
{
	uint64_t words[2];
	uint64_t other[2];
	std::memcpy(words, target.data(), kBlock);
	std::memcpy(other, bytes, kBlock);
	words[0] ^= other[0];
	words[1] ^= other[1];
	std::memcpy(target.data(), words, kBlock);
}

// A left shift of the big-endian 128-bit value; the bit shifted out folds
// back as 0x87 into the last byte.
CryptBlock Double(const CryptBlock& block)
{
	const uint64_t high = LoadBigEndian(block.data());
	const uint64_t low = LoadBigEndian(block.data() + 8);
	CryptBlock doubled;
	StoreBigEndian(doubled.data(), (high << 1) | (low >> 63));
	StoreBigEndian(doubled.data() + 8, (low << 1) ^ ((high >> 63) ? 0x87 : 0));
	return doubled;
}

CryptBlock Aes(mbedtls_aes_context& key, int mode, const CryptBlock& in)
{
	CryptBlock out;
	mbedtls_aes_crypt_ecb(&key, mode, in.data(), out.data());
	return out;
}

// The nonce's bytes 1 to 15 as a little-endian counter.
void IncrementHigh(CryptBlock& nonce)
{
	for (size_t i = 1; i < kBlock && ++nonce[i] == 0; ++i)
	{
	}
}

void DecrementHigh(CryptBlock& nonce)
{
	for (size_t i = 1; i < kBlock && nonce[i]-- == 0; ++i)
	{
	}
}

enum class Direction
{
	Seal,
	Open,
};

// Both directions share the shape; they differ in which side of each block
// is the plain one that goes into the checksum.
void Ocb2(Direction direction, mbedtls_aes_context& encryptKey, mbedtls_aes_context* decryptKey,
          const CryptBlock& nonce, const uint8_t* in, uint8_t* out, size_t length, CryptBlock& tag)
{
	CryptBlock delta = Aes(encryptKey, MBEDTLS_AES_ENCRYPT, nonce);
	CryptBlock checksum{};
	while (length > kBlock)
	{
		delta = Double(delta);
		CryptBlock block;
		std::memcpy(block.data(), in, kBlock);
		XorInto(block, delta.data());
		block = direction == Direction::Seal ? Aes(encryptKey, MBEDTLS_AES_ENCRYPT, block)
		                                     : Aes(*decryptKey, MBEDTLS_AES_DECRYPT, block);
		XorInto(block, delta.data());
		std::memcpy(out, block.data(), kBlock);
		XorInto(checksum, direction == Direction::Seal ? in : out);
		in += kBlock;
		out += kBlock;
		length -= kBlock;
	}

	delta = Double(delta);
	CryptBlock lengthBlock{};
	uint32_t bits = uint32_t(length * 8);
	lengthBlock[12] = uint8_t(bits >> 24);
	lengthBlock[13] = uint8_t(bits >> 16);
	lengthBlock[14] = uint8_t(bits >> 8);
	lengthBlock[15] = uint8_t(bits);
	XorInto(lengthBlock, delta.data());
	CryptBlock pad = Aes(encryptKey, MBEDTLS_AES_ENCRYPT, lengthBlock);
	CryptBlock last = pad;
	for (size_t i = 0; i < length; ++i)
	{
		out[i] = in[i] ^ pad[i];
		last[i] = direction == Direction::Seal ? in[i] : out[i];
	}
	XorInto(checksum, last.data());

	CryptBlock doubled = Double(delta);
	XorInto(delta, doubled.data());
	XorInto(checksum, delta.data());
	tag = Aes(encryptKey, MBEDTLS_AES_ENCRYPT, checksum);
}
}

void Ocb2Encrypt(mbedtls_aes_context& encryptKey, const CryptBlock& nonce, const uint8_t* plain, uint8_t* cipher,
                 size_t length, CryptBlock& tag)
{
	Ocb2(Direction::Seal, encryptKey, nullptr, nonce, plain, cipher, length, tag);
}

void Ocb2Decrypt(mbedtls_aes_context& encryptKey, mbedtls_aes_context& decryptKey, const CryptBlock& nonce,
                 const uint8_t* cipher, uint8_t* plain, size_t length, CryptBlock& tag)
{
	Ocb2(Direction::Open, encryptKey, &decryptKey, nonce, cipher, plain, length, tag);
}

VoiceCryptState::VoiceCryptState()
{
	mbedtls_aes_init(&encryptKey);
	mbedtls_aes_init(&decryptKey);
}

VoiceCryptState::~VoiceCryptState()
{
	mbedtls_aes_free(&encryptKey);
	mbedtls_aes_free(&decryptKey);
}

void FillRandom(uint8_t* bytes, size_t length)
{
	std::lock_guard lock(g_randomLock);
	if (mbedtls_ctr_drbg_random(&Source().drbg, bytes, length) != 0)
	{
		Log_fatal("The voice key generator failed");
	}
}

void Reset(VoiceCryptState& state)
{
	state.key.fill(0);
	state.encryptNonce.fill(0);
	state.decryptNonce.fill(0);
	state.decryptHistory.fill(0);
	state.good = state.late = state.lost = state.resync = 0;
	state.remoteGood = state.remoteLate = state.remoteLost = state.remoteResync = 0;
	state.valid = false;
	TimerStart(state.lastGood);
	TimerStart(state.lastRequest);
}

void GenerateKey(VoiceCryptState& state)
{
	FillRandom(state.key.data(), state.key.size());
	FillRandom(state.encryptNonce.data(), state.encryptNonce.size());
	CryptBlock decryptNonce;
	FillRandom(decryptNonce.data(), decryptNonce.size());
	StartDecryptNonce(state, decryptNonce);
	mbedtls_aes_setkey_enc(&state.encryptKey, state.key.data(), 128);
	mbedtls_aes_setkey_dec(&state.decryptKey, state.key.data(), 128);
	state.valid = true;
}

void StartDecryptNonce(VoiceCryptState& state, const CryptBlock& nonce)
{
	state.decryptNonce = nonce;
	// The replay test compares a history entry with the packet's second
	// nonce byte. Entries of zero would make every out-of-order packet a
	// "replay" whenever that byte starts at zero (one key in 256); the byte
	// before it is reached again only after 65,536 packets.
	state.decryptHistory.fill(uint8_t(nonce[1] - 1));
}

bool IsValid(const VoiceCryptState& state)
{
	return state.valid;
}

void Encrypt(VoiceCryptState& state, const uint8_t* plain, uint8_t* packet, size_t n)
{
	CryptBlock& nonce = state.encryptNonce;
	if (++nonce[0] == 0)
	{
		IncrementHigh(nonce);
	}
	CryptBlock tag;
	Ocb2Encrypt(state.encryptKey, nonce, plain, packet + kVoiceCryptOverhead, n, tag);
	packet[0] = nonce[0];
	std::copy_n(tag.begin(), kTagBytes, packet + 1);
}

bool Decrypt(VoiceCryptState& state, const uint8_t* packet, uint8_t* plain, size_t n)
{
	if (n < kVoiceCryptOverhead)
	{
		return false;
	}
	CryptBlock& nonce = state.decryptNonce;
	const CryptBlock saved = nonce;
	const uint8_t b = packet[0];
	bool restore = false;
	uint32_t late = 0;
	int32_t lost = 0;

	if (uint8_t(nonce[0] + 1) == b)
	{
		if (b < nonce[0])
		{
			IncrementHigh(nonce);
		}
		nonce[0] = b;
	}
	else
	{
		int d = int(b) - int(nonce[0]);
		if (d > 128)
		{
			d -= 256;
		}
		else if (d < -128)
		{
			d += 256;
		}
		const bool lateWindow = d > -kLateWindow && d < 0;
		if (b < nonce[0] && lateWindow)
		{
			late = 1;
			lost = -1;
			nonce[0] = b;
			restore = true;
		}
		else if (b > nonce[0] && lateWindow)
		{
			// Late, from before the first byte wrapped.
			late = 1;
			lost = -1;
			nonce[0] = b;
			DecrementHigh(nonce);
			restore = true;
		}
		else if (b > nonce[0] && d > 0)
		{
			lost = b - nonce[0] - 1;
			nonce[0] = b;
		}
		else if (b < nonce[0] && d > 0)
		{
			lost = 256 - nonce[0] + b - 1;
			nonce[0] = b;
			IncrementHigh(nonce);
		}
		else
		{
			return false;
		}
		if (state.decryptHistory[nonce[0]] == nonce[1])
		{
			nonce = saved;
			return false;
		}
	}

	CryptBlock tag;
	Ocb2Decrypt(state.encryptKey, state.decryptKey, nonce, packet + kVoiceCryptOverhead, plain,
	            n - kVoiceCryptOverhead, tag);
	if (!std::equal(tag.begin(), tag.begin() + kTagBytes, packet + 1))
	{
		nonce = saved;
		return false;
	}
	state.decryptHistory[nonce[0]] = nonce[1];
	if (restore)
	{
		nonce = saved;
	}
	state.good++;
	state.late += late;
	state.lost += uint32_t(lost);
	TimerStart(state.lastGood);
	return true;
}
