#include "Rdr3TestSupport.h"

#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <gtest/gtest.h>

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
