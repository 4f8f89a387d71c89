// The library's monitor-mode rule for children's standard input, read once
// per environment from NODE_KEZ_IS_MONITOR_MODE.

#include "NodeTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using namespace std::chrono_literals;
using node::testing::EnteredEnvironment;
using node::testing::TestEnvironment;

constexpr const char* kMonitorVariable = "NODE_KEZ_IS_MONITOR_MODE";

// Sets the variable (or unsets it) for the scope's lifetime.
class MonitorVariable
{
public:
	explicit MonitorVariable(std::optional<std::string> value)
	{
		if (value)
		{
			setenv(kMonitorVariable, value->c_str(), 1);
		}
		else
		{
			unsetenv(kMonitorVariable);
		}
	}
	~MonitorVariable() { unsetenv(kMonitorVariable); }
};

// The test process's standard input is a pipe holding data for as long as
// the scope lives, so a child that inherits it has something to read.
class StdinWithData
{
public:
	StdinWithData() : m_saved(dup(0))
	{
		int fds[2];
		EXPECT_EQ(pipe(fds), 0);
		EXPECT_EQ(write(fds[1], "typed", 5), 5);
		close(fds[1]);
		dup2(fds[0], 0);
		close(fds[0]);
	}
	~StdinWithData()
	{
		dup2(m_saved, 0);
		close(m_saved);
	}

private:
	int m_saved;
};

// The bytes a synchronous child read from the input it was given.
std::string SyncChildReads(TestEnvironment& environment)
{
	EnteredEnvironment entered(environment);
	return environment.Evaluate(
		"require('child_process').spawnSync('sh', ['-c', 'wc -c'], { input: 'hello' }).stdout.toString().trim()");
}

// Where an asynchronous child's standard input points, with "inherit".
std::string AsyncChildStdin(TestEnvironment& environment, const std::string& stdio)
{
	EnteredEnvironment entered(environment);
	environment.Evaluate("globalThis.childSaw = undefined;"
	                     "const child = require('child_process').spawn('sh', ['-c', 'head -c 5 || true'], { stdio: " +
	                     stdio +
	                     " });"
	                     "let seen = ''; child.stdout.on('data', (d) => { seen += d; });"
	                     "child.on('close', () => { globalThis.childSaw = seen; });");
	EXPECT_TRUE(environment.RunUntil("globalThis.childSaw !== undefined", 10s));
	return environment.Evaluate("globalThis.childSaw");
}

TEST(MonitorModeTest, SynchronousChildrenGetNoInputInMonitorMode)
{
	MonitorVariable monitor(std::string("1"));
	TestEnvironment environment;
	EXPECT_EQ(SyncChildReads(environment), "0");
}

TEST(MonitorModeTest, OnlyTheExactTextOneTurnsItOn)
{
	for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("true"),
	                                         std::optional<std::string>("1 "), std::optional<std::string>("")})
	{
		MonitorVariable monitor(value);
		TestEnvironment environment;
		EXPECT_EQ(SyncChildReads(environment), "5") << (value ? "'" + *value + "'" : "unset");
	}
}

TEST(MonitorModeTest, TheFlagIsReadOnceWhenTheEnvironmentLoads)
{
	std::optional<TestEnvironment> environment;
	{
		MonitorVariable monitor(std::string("1"));
		environment.emplace();
	}
	EXPECT_EQ(SyncChildReads(*environment), "0");
}

TEST(MonitorModeTest, InheritedInputIsReplacedButPipesStay)
{
	StdinWithData stdinWithData;
	{
		MonitorVariable monitor(std::string("1"));
		TestEnvironment environment;
		EXPECT_EQ(AsyncChildStdin(environment, "['inherit', 'pipe', 'inherit']"), "");
		EXPECT_EQ(AsyncChildStdin(environment, "[0, 'pipe', 'inherit']"), "");
		EnteredEnvironment entered(environment);
		environment.Evaluate("globalThis.piped = undefined;"
		                     "const piped = require('child_process').spawn('sh', ['-c', 'head -c 4'], { stdio: 'pipe' });"
		                     "let got = ''; piped.stdout.on('data', (d) => { got += d; });"
		                     "piped.on('close', () => { globalThis.piped = got; }); piped.stdin.end('pipe');");
		EXPECT_TRUE(environment.RunUntil("globalThis.piped !== undefined", 10s));
		EXPECT_EQ(environment.Evaluate("globalThis.piped"), "pipe");
	}
	MonitorVariable stock(std::nullopt);
	TestEnvironment environment;
	EXPECT_EQ(AsyncChildStdin(environment, "['inherit', 'pipe', 'inherit']"), "typed");
}
}
