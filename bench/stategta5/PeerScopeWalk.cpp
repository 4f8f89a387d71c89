// A unit of its own, built with its functions aligned: inlined into the
// benchmark's main, the walk's loop moved with every change of the code
// around it, and where it fell decided whether the CPU ran it from its
// decoded-op cache. One build measured the same walk at twice another's time.

#include "PeerScopeWalk.h"

#include <atomic>
#include <chrono>
#include <cstddef>

namespace peer
{
double PeerScopeWalk(std::span<const Position> positions, int clients, int served, int pass)
{
	const auto start = std::chrono::steady_clock::now();
	size_t inRange = 0;
	for (int i = 0; i < served; ++i)
	{
		const Position& player = positions[size_t((pass * served + i) % clients + 1)];
		for (size_t id = 1; id < positions.size(); ++id)
		{
			float dx = positions[id].x - player.x;
			float dy = positions[id].y - player.y;
			inRange += dx * dx + dy * dy < 424.0f * 424.0f ? 1 : 0;
		}
	}
	const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
	static std::atomic<size_t> sink;
	sink += inRange;
	return ms;
}
}
