#include "VoiceCrypt.h"

#include "VoiceKeySource.h"

#include <algorithm>

namespace ky
{
namespace
{
constexpr size_t kBlock = 16;
constexpr size_t kTagBytes = 3;
// How far behind the last nonce a packet may arrive and still be taken.
constexpr int kLateWindow = 30;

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

void VoiceCryptState::Reset()
{
	key.fill(0);
	encryptNonce.fill(0);
	decryptNonce.fill(0);
	decryptHistory.fill(0);
	good = late = lost = resync = 0;
	remoteGood = remoteLate = remoteLost = remoteResync = 0;
	valid = false;
	TimerStart(lastGood);
	TimerStart(lastRequest);
}

void VoiceCryptState::GenerateKey(VoiceKeySource& source)
{
	source.Fill(key.data(), key.size());
	source.Fill(encryptNonce.data(), encryptNonce.size());
	CryptBlock nonce;
	source.Fill(nonce.data(), nonce.size());
	StartDecryptNonce(nonce);
	mbedtls_aes_setkey_enc(&encryptKey, key.data(), 128);
	mbedtls_aes_setkey_dec(&decryptKey, key.data(), 128);
	valid = true;
}

void VoiceCryptState::StartDecryptNonce(const CryptBlock& nonce)
{
	decryptNonce = nonce;
	// The replay test compares a history entry with the packet's second
	// nonce byte. Entries of zero would make every out-of-order packet a
	// "replay" whenever that byte starts at zero (one key in 256); the byte
	// before it is reached again only after 65,536 packets.
	decryptHistory.fill(uint8_t(nonce[1] - 1));
}

void VoiceCryptState::Encrypt(const uint8_t* plain, uint8_t* packet, size_t n)
{
	CryptBlock& nonce = encryptNonce;
	if (++nonce[0] == 0)
	{
		IncrementHigh(nonce);
	}
	CryptBlock tag;
	Ocb2Encrypt(encryptKey, nonce, plain, packet + kVoiceCryptOverhead, n, tag);
	packet[0] = nonce[0];
	std::copy_n(tag.begin(), kTagBytes, packet + 1);
}

bool VoiceCryptState::Decrypt(const uint8_t* packet, uint8_t* plain, size_t n)
{
	if (n < kVoiceCryptOverhead)
	{
		return false;
	}
	CryptBlock& nonce = decryptNonce;
	const CryptBlock saved = nonce;
	const uint8_t b = packet[0];
	bool restore = false;
	uint32_t lateNow = 0;
	int32_t lostNow = 0;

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
			lateNow = 1;
			lostNow = -1;
			nonce[0] = b;
			restore = true;
		}
		else if (b > nonce[0] && lateWindow)
		{
			// Late, from before the first byte wrapped.
			lateNow = 1;
			lostNow = -1;
			nonce[0] = b;
			DecrementHigh(nonce);
			restore = true;
		}
		else if (b > nonce[0] && d > 0)
		{
			lostNow = b - nonce[0] - 1;
			nonce[0] = b;
		}
		else if (b < nonce[0] && d > 0)
		{
			lostNow = 256 - nonce[0] + b - 1;
			nonce[0] = b;
			IncrementHigh(nonce);
		}
		else
		{
			return false;
		}
		if (decryptHistory[nonce[0]] == nonce[1])
		{
			nonce = saved;
			return false;
		}
	}

	CryptBlock tag;
	Ocb2Decrypt(encryptKey, decryptKey, nonce, packet + kVoiceCryptOverhead, plain,
	            n - kVoiceCryptOverhead, tag);
	if (!std::equal(tag.begin(), tag.begin() + kTagBytes, packet + 1))
	{
		nonce = saved;
		return false;
	}
	decryptHistory[nonce[0]] = nonce[1];
	if (restore)
	{
		nonce = saved;
	}
	good++;
	late += lateNow;
	lost += uint32_t(lostNow);
	TimerStart(lastGood);
	return true;
}
}
