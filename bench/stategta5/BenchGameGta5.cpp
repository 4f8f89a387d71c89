/*
 * Gives the benchmarks built per game their gta5 build, entity types and position bodies, which
 * the state test helpers make.
 */
#include "BenchGame.h"

#include "StateTestSupport.h"

namespace bench_game
{
const char* const kName = "gta5";
const char* const kBuild = "3258";
const uint32_t kPlayerType = state_test::kPlayer;
const uint32_t kCarType = state_test::kAutomobile;

sync_test::Model CarModel()
{
	// Must stay the type the creates carry.
	return sync_test::Model(int(kCarType));
}

std::vector<uint8_t> PlayerPositionBody(float x, float y)
{
	return state_test::PlayerPositionBody(x, y);
}

std::vector<uint8_t> CarPositionBody(float x, float y)
{
	return state_test::VehiclePositionBody(x, y);
}
}
