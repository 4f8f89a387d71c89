#include "Rdr3TestSupport.h"

#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <gtest/gtest.h>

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
