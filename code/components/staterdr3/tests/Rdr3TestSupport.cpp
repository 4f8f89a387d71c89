#include "Rdr3TestSupport.h"

#include "TreeModel.h"
#include "rdr3/Rdr3Shapes.h"

#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <gtest/gtest.h>

#include <cmath>

namespace state_test
{
namespace
{
// Before any instance: every case runs the rdr3 game unless it says
// otherwise and sets it back.
class Rdr3Game : public ::testing::Environment
{
public:
	void SetUp() override
	{
		se::ScopedPrincipal console(se::Principal{"system.console"});
		console::GetDefaultContext()->ExecuteSingleCommandDirect({"set", "gamename", "rdr3"});
	}
};

const auto* g_game = ::testing::AddGlobalTestEnvironment(new Rdr3Game());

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
	return uint32_t(std::lround(offset / range * float((1 << bits) - 1)));
}
}

std::vector<uint8_t> Rdr3Body(uint32_t type, int kind, const std::map<std::string, sync_test::Bits>& nodes)
{
	sync_test::Model model(sync_test::Rdr3TreeShape(int(type)), true);
	auto payload = [&nodes](const std::string& name, int) -> const sync_test::Bits* {
		auto found = nodes.find(name);
		return found != nodes.end() ? &found->second : nullptr;
	};
	return model.ClientBody(kind, 0, payload).bytes();
}

std::vector<uint8_t> Rdr3PositionBody(uint32_t type, float x, float y, float z)
{
	const int sx = SectorOf(x), sy = SectorOf(y), sz = HeightSectorOf(z);
	const float px = x - float(sx - 512) * 54.0f, py = y - float(sy - 512) * 54.0f, pz = z + 1700.0f - float(sz) * 69.0f;
	sync_test::Bits sector;
	sector.u(10, sx).u(10, sy).u(6, sz);
	sync_test::Bits inside;
	if (type == kRdr3Object)
	{
		inside.b(false).u(12, Inside(px, 54.0f, 12)).u(12, Inside(py, 54.0f, 12)).u(12, Inside(pz, 69.0f, 12));
		return Rdr3Body(type, 2, {{"CObjectSectorDataNode", sector}, {"CObjectSectorPosNode", inside}});
	}
	inside.u(12, Inside(px, 54.0f, 12)).u(12, Inside(py, 54.0f, 12)).u(12, Inside(pz, 69.0f, 12));
	return Rdr3Body(type, 2, {{"CSectorDataNode", sector}, {"CSectorPositionDataNode", inside}});
}

std::vector<uint8_t> Rdr3PopulationBody(uint32_t type, uint32_t populationType)
{
	sync_test::Bits creation;
	if (type == kRdr3Ped)
	{
		creation.u(4, populationType).u(32, 0x1234);
		return Rdr3Body(type, 1, {{"CPedCreationInfoDataNode", creation}});
	}
	creation.u(32, 0x1234).u(4, populationType);
	return Rdr3Body(type, 1, {{"CVehicleCreationDataNode", creation}});
}
}
