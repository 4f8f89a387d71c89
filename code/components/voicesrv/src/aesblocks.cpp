#include "aesblocks.h"

#include <mbedtls/version.h>

#include <algorithm>

// The round keys are read where mbedtls keeps them: with the processor's AES
// instructions, mbedtls lays them out in the order those instructions take
// (the decryption keys already inverted), and its own tables use the same
// bytes. Its later major version hides the fields; there every block goes
// through mbedtls.
#if defined(__x86_64__) && MBEDTLS_VERSION_NUMBER < 0x03000000
#define QUOVAN_AES_BLOCKS_IN_PARALLEL 1
#include <immintrin.h>
#endif

namespace
{
constexpr size_t kBlock = 16;

#ifdef QUOVAN_AES_BLOCKS_IN_PARALLEL
// Blocks in flight at once: enough to hide the latency of one round
// instruction behind the others on the processors of the last decade.
constexpr size_t kLanes = 8;
constexpr int kMostRounds = 14;

template<bool Decrypt>
__attribute__((target("aes,sse2"))) void ParallelBlocks(const mbedtls_aes_context& key, uint8_t* blocks, size_t count)
{
	const int rounds = key.nr;
	__m128i roundKeys[kMostRounds + 1];
	for (int r = 0; r <= rounds; ++r)
	{
		roundKeys[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key.rk) + r);
	}
	while (count > 0)
	{
		const size_t lanes = std::min(count, kLanes);
		auto* in = reinterpret_cast<__m128i*>(blocks);
		__m128i state[kLanes];
		for (size_t i = 0; i < lanes; ++i)
		{
			state[i] = _mm_xor_si128(_mm_loadu_si128(in + i), roundKeys[0]);
		}
		for (int r = 1; r < rounds; ++r)
		{
			for (size_t i = 0; i < lanes; ++i)
			{
				state[i] = Decrypt ? _mm_aesdec_si128(state[i], roundKeys[r]) : _mm_aesenc_si128(state[i], roundKeys[r]);
			}
		}
		for (size_t i = 0; i < lanes; ++i)
		{
			state[i] = Decrypt ? _mm_aesdeclast_si128(state[i], roundKeys[rounds])
			                   : _mm_aesenclast_si128(state[i], roundKeys[rounds]);
			_mm_storeu_si128(in + i, state[i]);
		}
		blocks += lanes * kBlock;
		count -= lanes;
	}
}

bool ProcessorHasAes()
{
	static const bool has = __builtin_cpu_supports("aes");
	return has;
}
#endif
}

void AesBlocks(mbedtls_aes_context& key, int mode, uint8_t* blocks, size_t count)
{
#ifdef QUOVAN_AES_BLOCKS_IN_PARALLEL
	if (ProcessorHasAes() && key.nr <= kMostRounds)
	{
		if (mode == MBEDTLS_AES_DECRYPT)
		{
			ParallelBlocks<true>(key, blocks, count);
		}
		else
		{
			ParallelBlocks<false>(key, blocks, count);
		}
		return;
	}
#endif
	for (size_t i = 0; i < count; ++i)
	{
		mbedtls_aes_crypt_ecb(&key, mode, blocks + i * kBlock, blocks + i * kBlock);
	}
}
