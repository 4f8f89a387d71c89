// What an environment of the library has without the alternate mode: the
// build leaves out the browser-style globals (the server's runtime installs
// its own), keeps queueMicrotask and the rest of the web APIs, and defines
// process.isOstraAltMode, read-only, when it makes the process object.

#include "NodeTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using node::testing::EnteredEnvironment;
using node::testing::TestEnvironment;

TEST(BrowserGlobalsTest, TheBuildLeavesOutTheBrowserStyleGlobals)
{
	TestEnvironment environment;
	EnteredEnvironment entered(environment);
	EXPECT_EQ(environment.Evaluate("process.config.variables.node_no_browser_globals"), "true");
	EXPECT_EQ(environment.Evaluate("[typeof setTimeout, typeof clearTimeout, typeof setInterval, typeof clearInterval,"
	                               " typeof setImmediate, typeof clearImmediate, typeof performance].join()"),
	          "undefined,undefined,undefined,undefined,undefined,undefined,undefined");
	// The console is V8's own, not Node's (which has its Console class).
	EXPECT_EQ(environment.Evaluate("typeof console.Console"), "undefined");
	EXPECT_EQ(environment.Evaluate("[typeof queueMicrotask, typeof URL, typeof TextEncoder, typeof AbortController,"
	                               " typeof structuredClone].join()"),
	          "function,function,function,function,function");
	EXPECT_EQ(environment.Evaluate("typeof require('timers').setTimeout"), "function");
}

TEST(BrowserGlobalsTest, TheAlternateModeFlagIsThereFalseAndReadOnly)
{
	TestEnvironment environment;
	EnteredEnvironment entered(environment);
	EXPECT_EQ(environment.Evaluate("JSON.stringify(Object.getOwnPropertyDescriptor(process, 'isOstraAltMode'))"),
	          R"({"value":false,"writable":false,"enumerable":true,"configurable":false})");
	EXPECT_EQ(environment.Evaluate("process.isOstraAltMode = true; process.isOstraAltMode"), "false");
	EXPECT_EQ(environment.Evaluate("'use strict'; try { process.isOstraAltMode = true; 'assigned' } catch (e) { e.name }"),
	          "TypeError");
	EXPECT_EQ(environment.Evaluate("delete process.isOstraAltMode; process.isOstraAltMode"), "false");
	EXPECT_EQ(environment.Evaluate("try { Object.defineProperty(process, 'isOstraAltMode', { value: true }); 'redefined' }"
	                               " catch (e) { e.name }"),
	          "TypeError");
}
}
