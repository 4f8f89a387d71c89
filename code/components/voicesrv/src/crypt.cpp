#include "crypt.h"

#include "log.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>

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
	FillRandom(state.decryptNonce.data(), state.decryptNonce.size());
	mbedtls_aes_setkey_enc(&state.encryptKey, state.key.data(), 128);
	mbedtls_aes_setkey_dec(&state.decryptKey, state.key.data(), 128);
	state.valid = true;
}

bool IsValid(const VoiceCryptState& state)
{
	return state.valid;
}
