#pragma once

// What both games' tree benchmarks share: the filler node bodies and the
// peer they are measured beside, one copy of a body's bits.

#include "BitBuffer.h"
#include "TestBits.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace sync_bench
{
// A filler body per node: long enough to run every field program well into
// its layout, short of the smallest inline buffer.
inline sync_test::Bits Filler(int leaf)
{
	sync_test::Bits bits;
	for (int i = 0; i < 48 + 8 * (leaf % 5); ++i)
	{
		bits.b(((i * 7 + leaf) % 3) == 0);
	}
	return bits;
}

inline void PeerBitCopy(benchmark::State& state)
{
	int bits = int(state.range(0));
	std::vector<uint8_t> source(size_t(bits / 8 + 2), 0xA5);
	std::vector<uint8_t> dest(source.size());
	for (auto _ : state)
	{
		ky::BitBuffer::CopyBits(dest.data(), source.data(), bits, 3, 5);
		benchmark::DoNotOptimize(dest.data());
	}
}
}
