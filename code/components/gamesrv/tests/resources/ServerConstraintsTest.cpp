/*
 * Matches constraint texts such as "/server:650" against a resource manager that has the server's
 * own constraints registered. The fixture builds a console context and a manager, hands both to
 * RegisterServerConstraints and keeps the component that does the matching. Tests then change what
 * a constraint looks at, a console variable or a native handler, and compare both the result and
 * the error text.
 */
#include "GamesrvTestSupport.h"

#include "ResourceManagerConstraintsComponent.h"
#include "ScriptEngine.h"
#include "resources/ServerConstraints.h"

#include "console/ConVar.h"
#include "console/ConsoleContext.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using ky::ConstraintMatchResult;

class ServerConstraints : public ::testing::Test
{
protected:
	void SetUp() override
	{
		console::CreateContext(nullptr, &m_context);
		m_manager = fwRefContainer<ky::ResourceManager>(ky::CreateResourceManager());
		// Needs both the context and the manager, so it comes after their creation.
		ky::RegisterServerConstraints(m_manager.GetRef(), m_context.GetRef());
		m_constraints = m_manager->GetComponent<ky::ResourceManagerConstraintsComponent>();
	}

	std::pair<ConstraintMatchResult, std::string> Match(const std::string& text)
	{
		std::string error;
		ConstraintMatchResult result = m_constraints->MatchConstraint(text, &error);
		return {result, error};
	}

	// Declared first, so this reference is released after those to the manager and its component.
	fwRefContainer<console::Context> m_context;
	fwRefContainer<ky::ResourceManager> m_manager;
	fwRefContainer<ky::ResourceManagerConstraintsComponent> m_constraints;
};

TEST_F(ServerConstraints, ServerBuildComesFromTheVersionText)
{
	// The number behind "v1.0.0." counts and trailing letters are ignored; another leading version
	// gives 0.
	EXPECT_EQ(ky::ServerBuildNumber("v1.0.0.650"), 650);
	EXPECT_EQ(ky::ServerBuildNumber("v1.0.0.7290x"), 7290);
	EXPECT_EQ(ky::ServerBuildNumber("v2.0.0.650"), 0);

	EXPECT_EQ(Match("/server:650").first, ConstraintMatchResult::Satisfied);
	// The bound is inclusive: 650 passes and 651 fails.
	EXPECT_EQ(Match("/server:651"), std::pair(ConstraintMatchResult::Failed, std::string("server needs to be 651 or higher")));
}

TEST_F(ServerConstraints, TandemIsOff)
{
	EXPECT_EQ(Match("/tandem"), std::pair(ConstraintMatchResult::Failed, std::string("tandem: ^1Tandem needs to be enabled^7")));
}

TEST_F(ServerConstraints, GameBuildFollowsTheEnforcedBuild)
{
	EXPECT_EQ(Match("/gameBuild:2189"),
	          std::pair(ConstraintMatchResult::Failed, std::string("gameBuild(2189): ^1no details specified^7")));

	// The variable appears after the constraints were registered, so its value must be looked up
	// at each match. With 2189 enforced, 1604 and 2189 pass and 2372 fails.
	ConVar<std::string> enforced(m_context, "sv_enforceGameBuild", 0, "2189");
	EXPECT_EQ(Match("/gameBuild:2189").first, ConstraintMatchResult::Satisfied);
	EXPECT_EQ(Match("/gameBuild:1604").first, ConstraintMatchResult::Satisfied);
	EXPECT_EQ(Match("/gameBuild:2372"),
	          std::pair(ConstraintMatchResult::Failed,
	                    std::string("gameBuild(2372): ^1sv_enforceGameBuild needs to be at least 2372 (current is 2189)^7")));
}

TEST_F(ServerConstraints, NativeNeedsARegisteredHandler)
{
	// The handler is registered through a static call, not on this fixture's manager.
	ky::ScriptEngine::RegisterNativeHandler(0xABCDEF0123ull, [](ky::ScriptContext&) {});
	EXPECT_EQ(Match("/native:0xABCDEF0123").first, ConstraintMatchResult::Satisfied);
	EXPECT_EQ(Match("/native:0xabcdef0123").first, ConstraintMatchResult::Satisfied);
	EXPECT_EQ(Match("/native:0x1234"),
	          std::pair(ConstraintMatchResult::Failed, std::string("native(0x1234): ^1native 0x1234 isn't supported^7")));
	// No digits, no 0x prefix, and no argument at all.
	for (const char* text : {"/native:0x", "/native:1234", "/native"})
	{
		EXPECT_EQ(Match(text).first, ConstraintMatchResult::Failed) << text;
	}
}
}
