#include "BenchGame.h"

#include "rdr3/Rdr3Shapes.h"

#include <cmath>
#include <map>
#include <string>

namespace bench_game
{
const char* const kName = "rdr3";
const char* const kBuild = "1491";
const uint32_t kPlayerType = 12;
const uint32_t kCarType = 1;

namespace
{
// The sector of a coordinate and the rest inside it as 12 bits of the
// sector's size, as the sector and position nodes carry them.
struct Sector
{
	sync_test::Bits sector;
	sync_test::Bits inside;
};

Sector SectorOf(float x, float y)
{
	auto sectorXY = [](float c) { return int(std::floor(c / 54.0f)) + 512; };
	auto inside = [](float offset, float range) { return uint32_t(std::lround(offset / range * 4095.0f)); };
	const int sx = sectorXY(x);
	const int sy = sectorXY(y);
	const int sz = int(std::floor(1700.0f / 69.0f));
	Sector out;
	out.sector.u(10, uint32_t(sx)).u(10, uint32_t(sy)).u(6, uint32_t(sz));
	out.inside.u(12, inside(x - float(sx - 512) * 54.0f, 54.0f))
	    .u(12, inside(y - float(sy - 512) * 54.0f, 54.0f))
	    .u(12, inside(1700.0f - float(sz) * 69.0f, 69.0f));
	return out;
}

std::vector<uint8_t> PositionBody(uint32_t type, float x, float y)
{
	const Sector at = SectorOf(x, y);
	const std::map<std::string, const sync_test::Bits*> nodes{{"CSectorDataNode", &at.sector},
	                                                          {"CSectorPositionDataNode", &at.inside}};
	sync_test::Model model(sync_test::Rdr3TreeShape(int(type)), true);
	auto payload = [&nodes](const std::string& name, int) -> const sync_test::Bits* {
		auto found = nodes.find(name);
		return found != nodes.end() ? found->second : nullptr;
	};
	return model.ClientBody(2, 0, payload).bytes();
}
}

sync_test::Model CarModel()
{
	return sync_test::Model(sync_test::Rdr3TreeShape(int(kCarType)), true);
}

std::vector<uint8_t> PlayerPositionBody(float x, float y)
{
	return PositionBody(kPlayerType, x, y);
}

std::vector<uint8_t> CarPositionBody(float x, float y)
{
	return PositionBody(kCarType, x, y);
}
}
