// The notifiers inside the library, seen through the scope handlers: a
// callback that Node runs from its event loop runs inside Node's own
// enter/exit pair for the callback's environment, and a native binding it
// calls (an N-API addon opening handle scopes) adds pairs nested inside.

#include "NodeTestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using node::testing::EnteredEnvironment;
using node::testing::TestEnvironment;

struct Event
{
	std::string what; // "enter", "exit" or "mark:<text>"
	const node::Environment* environment;
};

class NestedScopeTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		node::testing::TestPlatform();
		node::SetScopeHandler([this](const node::Environment* environment) { m_events.push_back({"enter", environment}); },
		                      [this](const node::Environment* environment) { m_events.push_back({"exit", environment}); });
	}
	void TearDown() override { node::SetScopeHandler({}, {}); }

	// globalThis.mark(text) records where the test's JavaScript runs;
	// globalThis.probe is the addon.
	void Prepare(TestEnvironment& environment)
	{
		EnteredEnvironment entered(environment);
		v8::Isolate* isolate = environment.Isolate();
		v8::Local<v8::Context> context = environment.Context();
		auto mark = [](const v8::FunctionCallbackInfo<v8::Value>& info) {
			auto* events = static_cast<std::vector<Event>*>(info.Data().As<v8::External>()->Value());
			v8::String::Utf8Value text(info.GetIsolate(), info[0]);
			events->push_back({std::string("mark:") + (*text ? *text : ""), nullptr});
		};
		v8::Local<v8::Function> function =
			v8::Function::New(context, mark, v8::External::New(isolate, &m_events)).ToLocalChecked();
		ASSERT_TRUE(context->Global()->Set(context, v8::String::NewFromUtf8Literal(isolate, "mark"), function).FromJust());
		ASSERT_EQ(environment.Evaluate("const addon = { exports: {} };"
		                               "process.dlopen(addon, '" NODE_SCOPE_PROBE_ADDON "');"
		                               "globalThis.probe = addon.exports; typeof probe.probe"),
		          "function");
		m_events.clear();
	}

	// Checks that enters and exits nest strictly, all for the environment,
	// and returns the depth at each mark.
	std::vector<std::pair<std::string, int>> DepthsAtMarks(const node::Environment* environment)
	{
		std::vector<std::pair<std::string, int>> marks;
		int depth = 0;
		for (const Event& event : m_events)
		{
			if (event.what == "enter" || event.what == "exit")
			{
				EXPECT_EQ(event.environment, environment);
				depth += event.what == "enter" ? 1 : -1;
				EXPECT_GE(depth, 0);
			}
			else
			{
				marks.emplace_back(event.what, depth);
			}
		}
		EXPECT_EQ(depth, 0);
		return marks;
	}

	// The events recorded between two marks.
	std::vector<std::string> Between(const std::string& from, const std::string& to)
	{
		std::vector<std::string> between;
		bool inside = false;
		for (const Event& event : m_events)
		{
			if (event.what == from)
			{
				inside = true;
			}
			else if (event.what == to)
			{
				break;
			}
			else if (inside)
			{
				between.push_back(event.what);
			}
		}
		return between;
	}

	std::vector<Event> m_events;
};

TEST_F(NestedScopeTest, TheAddonsHandleScopesReportTheirEnvironment)
{
	TestEnvironment environment;
	Prepare(environment);
	{
		EnteredEnvironment entered(environment);
		environment.Evaluate("mark('in'); probe.probe(); mark('out');");
	}
	EXPECT_EQ(Between("mark:in", "mark:out"), (std::vector<std::string>{"enter", "exit", "enter", "exit"}));
	DepthsAtMarks(environment.Get());
}

TEST_F(NestedScopeTest, ACallbackFromTheLoopThatCallsABindingGivesNestedPairs)
{
	const std::vector<std::pair<std::string, std::string>> callbacks = {
		{"fs.readFile", "require('fs').readFile(process.execPath, CALLBACK)"},
		{"a timer", "require('timers').setTimeout(CALLBACK, 1)"},
		{"an immediate", "require('timers').setImmediate(CALLBACK)"},
		{"a thread-pool job", "require('zlib').deflate('some text', CALLBACK)"},
		{"a promise of fs", "require('fs').promises.stat(process.execPath).then(CALLBACK)"},
	};
	for (const auto& [name, schedule] : callbacks)
	{
		SCOPED_TRACE(name);
		TestEnvironment other;
		TestEnvironment environment;
		Prepare(environment);
		std::string script = schedule;
		script.replace(script.find("CALLBACK"), 8,
		               "() => { mark('in'); probe.probe(); mark('out'); globalThis.done = true; }");
		{
			EnteredEnvironment entered(environment);
			ASSERT_EQ(environment.Evaluate("globalThis.done = false;" + script + "; 'scheduled'"), "scheduled");
		}
		ASSERT_TRUE(environment.RunUntil("globalThis.done", 10s));

		auto marks = DepthsAtMarks(environment.Get());
		ASSERT_EQ(marks.size(), 2u);
		// enter(A) by Node around the callback, enter(A) and exit(A) by each
		// of the binding's scopes, exit(A) by Node after it.
		EXPECT_GE(marks[0].second, 1);
		EXPECT_EQ(marks[1].second, marks[0].second);
		EXPECT_EQ(Between("mark:in", "mark:out"), (std::vector<std::string>{"enter", "exit", "enter", "exit"}));
		m_events.clear();
	}
}
}
