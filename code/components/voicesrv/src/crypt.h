#pragma once

// A voice client's UDP crypt state: the AES-128 key, one 16-byte nonce per
// direction, the replay history and the good/late/lost/resync counters.
// Keys and nonces come from a CTR-DRBG seeded by the kernel's entropy.

#include "timer.h"

#include <mbedtls/aes.h>

#include <array>
#include <cstdint>

struct VoiceCryptState
{
	std::array<uint8_t, 16> key{};
	std::array<uint8_t, 16> encryptNonce{};
	std::array<uint8_t, 16> decryptNonce{};
	std::array<uint8_t, 256> decryptHistory{};
	uint32_t good = 0, late = 0, lost = 0, resync = 0;
	uint32_t remoteGood = 0, remoteLate = 0, remoteLost = 0, remoteResync = 0;
	mbedtls_aes_context encryptKey;
	mbedtls_aes_context decryptKey;
	VoiceTimer lastGood = 0;
	VoiceTimer lastRequest = 0;
	bool valid = false;

	VoiceCryptState();
	~VoiceCryptState();
	VoiceCryptState(const VoiceCryptState&) = delete;
	VoiceCryptState& operator=(const VoiceCryptState&) = delete;
};

void Reset(VoiceCryptState& state);
void GenerateKey(VoiceCryptState& state);
bool IsValid(const VoiceCryptState& state);

// Fills the bytes from the shared generator.
void FillRandom(uint8_t* bytes, size_t length);
