#pragma once

// A voice client's UDP crypt state: the AES-128 key, one 16-byte nonce per
// direction, the replay history and the good/late/lost/resync counters.
//
// Voice packets are sealed with OCB2 over AES-128 and a tag cut to three
// bytes. The packet form: byte 0 of the nonce used, three tag bytes, then
// the ciphertext, as long as the plain packet.

#include "Ocb2.h"
#include "VoiceTimer.h"

#include <mbedtls/aes.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace ky
{
class VoiceKeySource;

constexpr size_t kVoiceCryptOverhead = 4;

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

	void Reset();
	void GenerateKey(VoiceKeySource& source);
	// Takes the nonce the peer will seal its next packets after, and forgets
	// which nonces were accepted before it.
	void StartDecryptNonce(const CryptBlock& nonce);
	bool IsValid() const { return valid; }

	// plain: n bytes; packet: n + 4 bytes.
	void Encrypt(const uint8_t* plain, uint8_t* packet, size_t n);
	// packet: n bytes; plain: n - 4 bytes. Late, lost and replayed packets
	// are told apart by the nonce's first byte.
	bool Decrypt(const uint8_t* packet, uint8_t* plain, size_t n);
};
}
