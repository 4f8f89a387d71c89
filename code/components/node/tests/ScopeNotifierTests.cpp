// The library's scope hooks as an embedder sees them: SetScopeHandler and
// notifiers made by hand.

#include "NodeTestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using node::testing::EnteredEnvironment;
using node::testing::TestEnvironment;

struct Recorded
{
	std::vector<std::string> calls;
	std::vector<const node::Environment*> environments;
};

class ScopeNotifierTest : public ::testing::Test
{
protected:
	void SetUp() override { node::testing::TestPlatform(); }
	void TearDown() override { node::SetScopeHandler({}, {}); }

	void Record(bool enter, bool exit)
	{
		node::ScopeHandler enterHandler;
		node::ScopeHandler exitHandler;
		if (enter)
		{
			enterHandler = [this](const node::Environment* environment) {
				m_recorded.calls.push_back("enter");
				m_recorded.environments.push_back(environment);
			};
		}
		if (exit)
		{
			exitHandler = [this](const node::Environment* environment) {
				m_recorded.calls.push_back("exit");
				m_recorded.environments.push_back(environment);
			};
		}
		node::SetScopeHandler(enterHandler, exitHandler);
	}

	Recorded m_recorded;
};

TEST_F(ScopeNotifierTest, WithoutHandlersANotifierCallsNothing)
{
	TestEnvironment environment;
	{
		node::ScopeNotifier notifier(environment.Get());
	}
	EXPECT_TRUE(m_recorded.calls.empty());
}

TEST_F(ScopeNotifierTest, NestedNotifiersGiveNestedPairsForTheirEnvironment)
{
	TestEnvironment environment;
	Record(true, true);
	{
		node::ScopeNotifier outer(environment.Get());
		node::ScopeNotifier inner(environment.Get());
	}
	EXPECT_EQ(m_recorded.calls, (std::vector<std::string>{"enter", "enter", "exit", "exit"}));
	for (const auto* seen : m_recorded.environments)
	{
		EXPECT_EQ(seen, environment.Get());
	}
}

TEST_F(ScopeNotifierTest, FromAnIsolateItTakesTheEnvironmentOfTheCurrentContext)
{
	TestEnvironment environment;
	Record(true, true);
	{
		EnteredEnvironment entered(environment);
		node::ScopeNotifier notifier(environment.Isolate());
	}
	ASSERT_EQ(m_recorded.environments.size(), 2u);
	EXPECT_EQ(m_recorded.environments[0], environment.Get());
}

TEST_F(ScopeNotifierTest, AnIsolateInNoContextCallsNeitherHandler)
{
	TestEnvironment environment;
	Record(true, true);
	{
		v8::Locker locker(environment.Isolate());
		v8::Isolate::Scope isolateScope(environment.Isolate());
		node::ScopeNotifier notifier(environment.Isolate());
	}
	{
		node::ScopeNotifier notifier(static_cast<node::Environment*>(nullptr));
	}
	EXPECT_TRUE(m_recorded.calls.empty());
}

TEST_F(ScopeNotifierTest, WithOnlyTheEnterHandlerEntersAreReportedAndExitsAreNot)
{
	TestEnvironment environment;
	Record(true, false);
	{
		node::ScopeNotifier notifier(environment.Get());
	}
	EXPECT_EQ(m_recorded.calls, (std::vector<std::string>{"enter"}));
}
}
