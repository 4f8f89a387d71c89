/*
 * Gives the same benchmarks their rdr3 values; one helper builds both position bodies, told apart
 * by entity type.
 */
#include "BenchGame.h"

#include "Rdr3Bodies.h"
#include "Rdr3Shapes.h"

namespace bench_game
{
const char* const kName = "rdr3";
const char* const kBuild = "1491";
const uint32_t kPlayerType = 12;
const uint32_t kCarType = 1;

sync_test::Model CarModel()
{
	// The shape follows kCarType, so synced bodies match the trees made from it.
	return sync_test::Model(sync_test::Rdr3TreeShape(int(kCarType)), true);
}

std::vector<uint8_t> PlayerPositionBody(float x, float y)
{
	return sync_test::Rdr3PositionBody(kPlayerType, x, y);
}

std::vector<uint8_t> CarPositionBody(float x, float y)
{
	return sync_test::Rdr3PositionBody(kCarType, x, y);
}
}
