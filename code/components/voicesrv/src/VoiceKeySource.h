#pragma once

// The generator the voice keys and nonces come from: a CTR-DRBG seeded by
// the kernel's entropy when it is made.
//
// Owner: the voice server. Any thread that admits a client draws from it;
// its own lock makes each draw whole.

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace ky
{
class VoiceKeySource
{
public:
	VoiceKeySource();
	~VoiceKeySource();
	VoiceKeySource(const VoiceKeySource&) = delete;
	VoiceKeySource& operator=(const VoiceKeySource&) = delete;

	void Fill(uint8_t* bytes, size_t length);

private:
	// Guards the two contexts.
	std::mutex m_lock;
	mbedtls_entropy_context m_entropy;
	mbedtls_ctr_drbg_context m_drbg;
};
}
