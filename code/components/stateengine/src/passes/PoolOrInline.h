#pragma once

// A pass stage over [0, count): on the pass's pool when the stage is long
// enough to gain from it, else on the calling thread, where the pool's
// wake-ups (on a busy machine, a wait for a thread that is not running)
// would cost more than the work.

#include "stateengine/src/passes/PassPool.h"

#include <cstddef>

namespace ky
{
template <typename Body>
void RunOnPoolOrInline(size_t count, size_t grain, bool onPool, const Body& body)
{
	if (onPool)
	{
		PassPool::Get().Run(count, grain, body);
	}
	else
	{
		body(PassPool::Range(0, count, grain));
	}
}
}
