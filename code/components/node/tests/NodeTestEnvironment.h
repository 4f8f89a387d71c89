#pragma once

// Node.js for the library's tests: the process is set up once, on first use,
// as the server's JavaScript runtime sets it up (Node's platform and V8,
// without Node's stdio and signal handling), and each test makes
// environments of its own. An environment's main script keeps `require` as
// a global, so the JavaScript a test evaluates may load modules.

#include <node.h>

#include <chrono>
#include <memory>
#include <string>

namespace node::testing
{
MultiIsolatePlatform* TestPlatform();

class TestEnvironment
{
public:
	TestEnvironment();
	~TestEnvironment();

	Environment* Get() const { return m_setup->env(); }
	v8::Isolate* Isolate() const { return m_setup->isolate(); }
	v8::Local<v8::Context> Context() const { return m_setup->context(); }

	// The text form of the script's value; "<threw: message>" when it threw.
	// The caller has the isolate and the context entered.
	std::string Evaluate(const std::string& script);

	// Runs the loop and the platform's tasks until the script evaluates to
	// "true" or the deadline passes; false then. The loop runs with only the
	// isolate entered, as the loop's callbacks enter the context themselves;
	// the caller may have the environment entered or not.
	bool RunUntil(const std::string& condition, std::chrono::milliseconds deadline);

private:
	std::unique_ptr<CommonEnvironmentSetup> m_setup;
};

// Locker, isolate, handle scope and context of one environment, for a test.
class EnteredEnvironment
{
public:
	explicit EnteredEnvironment(TestEnvironment& environment);

private:
	v8::Locker m_locker;
	v8::Isolate::Scope m_isolateScope;
	v8::HandleScope m_handleScope;
	v8::Context::Scope m_contextScope;
};
}
