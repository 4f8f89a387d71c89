#include "NodeTestEnvironment.h"

#include <uv.h>

#include <gtest/gtest.h>

#include <thread>

namespace node::testing
{
MultiIsolatePlatform* TestPlatform()
{
	// Kept until the process ends; V8 cannot be started twice.
	static InitializationResult* initialization = [] {
		using namespace ProcessInitializationFlags;
		auto made = InitializeOncePerProcess(
			{"node_tests"}, static_cast<Flags>(kNoStdioInitialization | kNoDefaultSignalHandling));
		if (made->early_return() || !made->platform())
		{
			ADD_FAILURE() << "Node.js did not start: "
			              << (made->errors().empty() ? std::string() : made->errors().front());
			std::abort();
		}
		return made.release();
	}();
	return initialization->platform();
}

TestEnvironment::TestEnvironment()
{
	std::vector<std::string> errors;
	m_setup = CommonEnvironmentSetup::Create(TestPlatform(), &errors, std::vector<std::string>{"node_tests"},
	                                         std::vector<std::string>{},
	                                         static_cast<EnvironmentFlags::Flags>(EnvironmentFlags::kNoCreateInspector));
	if (!m_setup)
	{
		ADD_FAILURE() << "no environment: " << (errors.empty() ? "" : errors.front());
		std::abort();
	}
	EnteredEnvironment entered(*this);
	if (LoadEnvironment(Get(), "globalThis.require = require;\n").IsEmpty())
	{
		ADD_FAILURE() << "the environment did not load";
	}
}

TestEnvironment::~TestEnvironment()
{
	m_setup.reset();
}

std::string TestEnvironment::Evaluate(const std::string& script)
{
	v8::Isolate* isolate = Isolate();
	v8::TryCatch tryCatch(isolate);
	v8::Local<v8::Context> context = Context();
	v8::Local<v8::String> source = v8::String::NewFromUtf8(isolate, script.c_str()).ToLocalChecked();
	v8::Local<v8::Script> compiled;
	v8::Local<v8::Value> value;
	if (!v8::Script::Compile(context, source).ToLocal(&compiled) || !compiled->Run(context).ToLocal(&value))
	{
		v8::String::Utf8Value message(isolate, tryCatch.Exception());
		return std::string("<threw: ") + (*message ? *message : "") + ">";
	}
	v8::String::Utf8Value text(isolate, value);
	return *text ? *text : "";
}

bool TestEnvironment::RunUntil(const std::string& condition, std::chrono::milliseconds deadline)
{
	auto end = std::chrono::steady_clock::now() + deadline;
	while (std::chrono::steady_clock::now() < end)
	{
		{
			v8::Locker locker(Isolate());
			v8::Isolate::Scope isolateScope(Isolate());
			uv_run(m_setup->event_loop(), UV_RUN_NOWAIT);
			TestPlatform()->DrainTasks(Isolate());
		}
		EnteredEnvironment entered(*this);
		if (Evaluate(condition) == "true")
		{
			return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return false;
}

EnteredEnvironment::EnteredEnvironment(TestEnvironment& environment)
	: m_locker(environment.Isolate()),
	  m_isolateScope(environment.Isolate()),
	  m_handleScope(environment.Isolate()),
	  m_contextScope(environment.Context())
{
}
}
