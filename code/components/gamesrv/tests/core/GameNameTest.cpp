/*
 * Checks how game names turn into text and back, first through the plain functions and then
 * through a console variable of that type set by command.
 */
#include "core/GameName.h"

#include "console/ConVar.h"
#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <gtest/gtest.h>

namespace
{
TEST(GameName, TextsConvertBothWaysIgnoringCase)
{
	struct Case
	{
		const char* text;
		std::optional<ky::GameName> value;
	};
	// The whole text has to match: a trailing space is enough to refuse gta5.
	for (const Case& c : {Case{"gta4", ky::GameName::GTA4}, Case{"GTA5", ky::GameName::GTA5},
	                      Case{"Rdr3", ky::GameName::RDR3}, Case{"gta6", std::nullopt}, Case{"", std::nullopt},
	                      Case{"gta5 ", std::nullopt}})
	{
		EXPECT_EQ(ky::ParseGameName(c.text), c.value) << '"' << c.text << '"';
	}
	EXPECT_EQ(ky::GameNameText(ky::GameName::RDR3), "rdr3");
	// A value without a text of its own gives unk.
	EXPECT_EQ(ky::GameNameText(static_cast<ky::GameName>(7)), "unk");
}

TEST(GameName, ConsoleVariableRefusesUnknownGamesAndPrintsItsType)
{
	fwRefContainer<console::Context> context;
	console::CreateContext(console::GetDefaultContext(), &context);
	ConVar<ky::GameName> variable(context.GetRef(), "gamename", ConVar_ServerInfo, ky::GameName::GTA5);
	se::ScopedPrincipal console(se::Principal{"system.console"});

	context->ExecuteSingleCommandDirect({"set", "gamename", "RDR3"});
	EXPECT_EQ(variable.GetValue(), ky::GameName::RDR3);
	EXPECT_EQ(variable.GetHelper()->GetValueString(), "rdr3");

	// The refused value leaves the last accepted one, RDR3, in place; the variable does not fall
	// back to its GTA5 default.
	context->ExecuteSingleCommandDirect({"set", "gamename", "quake"});
	EXPECT_EQ(variable.GetValue(), ky::GameName::RDR3);

	EXPECT_EQ(ConsoleTypeName<ky::GameName>(), "ky::GameName");
}
}
