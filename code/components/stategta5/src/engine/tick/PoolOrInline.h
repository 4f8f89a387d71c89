#pragma once

// A pass stage over [0, count): on the task pool when the stage is long
// enough to gain from it, else on the calling thread, where the pool's
// wake-ups (on a busy machine, a wait for a thread that is not running)
// would cost more than the work.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cstddef>

namespace ky
{
template <typename Body>
void RunOnPoolOrInline(size_t count, size_t grain, bool onPool, const Body& body)
{
	const tbb::blocked_range<size_t> all(0, count, grain);
	if (onPool)
	{
		tbb::parallel_for(all, body, tbb::auto_partitioner());
	}
	else
	{
		body(all);
	}
}
}
