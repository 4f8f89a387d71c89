/*
 * Writes rdr3 clone bodies through the test-side tree model. A world position is split into a
 * sector and a fraction of that sector, each quantised to its field width, and the resulting nodes
 * go to the general body writer.
 */
#include "Rdr3Bodies.h"

#include "Rdr3Shapes.h"

#include <cmath>

namespace sync_test
{
namespace
{
constexpr uint32_t kObjectType = 6;

// Floor, not truncation: x = -1 must land in sector 511. Ten bits hold 0 to 1023, so x has to stay
// within -27648 and just under 27648.
int SectorOf(float c)
{
	return int(std::floor(c / 54.0f)) + 512;
}

int HeightSectorOf(float z)
{
	return int(std::floor((z + 1700.0f) / 69.0f));
}

// What is left of a coordinate inside its sector, as n bits of the range.
uint32_t Inside(float offset, float range, int bits)
{
	// Half a sector, 27 of 54 in 12 bits, is 2047.5 and rounds to 2048.
	return uint32_t(std::lround(offset / range * float((1 << bits) - 1)));
}
}

std::vector<uint8_t> Rdr3Body(uint32_t type, int kind, const std::map<std::string, Bits>& nodes)
{
	Model model(Rdr3TreeShape(int(type)), true);
	auto payload = [&nodes](const std::string& name, int) -> const Bits* {
		auto found = nodes.find(name);
		return found != nodes.end() ? &found->second : nullptr;
	};
	return model.ClientBody(kind, 0, payload).bytes();
}

std::vector<uint8_t> Rdr3PositionBody(uint32_t type, float x, float y, float z)
{
	const int sx = SectorOf(x), sy = SectorOf(y), sz = HeightSectorOf(z);
	const float px = x - float(sx - 512) * 54.0f, py = y - float(sy - 512) * 54.0f, pz = z + 1700.0f - float(sz) * 69.0f;
	Bits sector;
	sector.u(10, sx).u(10, sy).u(6, sz);
	Bits inside;
	if (type == kObjectType)
	{
		inside.b(false).u(12, Inside(px, 54.0f, 12)).u(12, Inside(py, 54.0f, 12)).u(12, Inside(pz, 69.0f, 12));
		return Rdr3Body(type, 2, {{"CObjectSectorDataNode", sector}, {"CObjectSectorPosNode", inside}});
	}
	inside.u(12, Inside(px, 54.0f, 12)).u(12, Inside(py, 54.0f, 12)).u(12, Inside(pz, 69.0f, 12));
	return Rdr3Body(type, 2, {{"CSectorDataNode", sector}, {"CSectorPositionDataNode", inside}});
}
}
