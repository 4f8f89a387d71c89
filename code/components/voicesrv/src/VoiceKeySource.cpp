/*
 * Seeds a CTR-DRBG once at construction and serves each Fill from it under a lock, ending in
 * VOICE_FATAL if seeding or a draw fails.
 */
#include "VoiceKeySource.h"

#include "VoiceLog.h"

namespace ky
{
VoiceKeySource::VoiceKeySource()
{
	mbedtls_entropy_init(&m_entropy);
	mbedtls_ctr_drbg_init(&m_drbg);
	static constexpr char kPersonalisation[] = "quovan voice keys";
	if (mbedtls_ctr_drbg_seed(&m_drbg, mbedtls_entropy_func, &m_entropy,
	                          reinterpret_cast<const unsigned char*>(kPersonalisation),
	                          sizeof(kPersonalisation) - 1) != 0)
	{
		VOICE_FATAL("Could not seed the voice key generator");
	}
}

VoiceKeySource::~VoiceKeySource()
{
	// Freed before the entropy context, which the seeding call gave it a pointer to.
	mbedtls_ctr_drbg_free(&m_drbg);
	mbedtls_entropy_free(&m_entropy);
}

void VoiceKeySource::Fill(uint8_t* bytes, size_t length)
{
	std::lock_guard lock(m_lock);
	if (mbedtls_ctr_drbg_random(&m_drbg, bytes, length) != 0)
	{
		VOICE_FATAL("The voice key generator failed");
	}
}
}
