// Per-process start of Node.js and the four-argument node::Start of the
// alternate mode. The platform is ours (Node is told not to make one) so
// that V8's ICU location can be set between the platform and V8 itself.

#include "NodeEmbedder.h"

#include <node.h>
#include <uv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace node
{
namespace
{
constexpr const char* kAltModeOption = "--start-node";
constexpr int kPlatformThreads = 4;
// As Node's own main does, the script path becomes absolute first.
constexpr const char* kMainScript = R"JS(
if (process.argv[1] && process.argv[1] !== '-') {
  process.argv[1] = require('path').resolve(process.argv[1]);
}
require('module').runMain();
)JS";

void PrintErrors(const std::vector<std::string>& errors)
{
	for (const auto& error : errors)
	{
		std::fprintf(stderr, "%s\n", error.c_str());
	}
}

// V8 loads its ICU data from KEZ_ICU_PATH when it holds a path, else from
// its default place beside the executable.
void InitializeIcuLocation()
{
	const char* icuPath = secure_getenv("KEZ_ICU_PATH");
	char executable[1024];
	size_t length = sizeof(executable);
	if (uv_exepath(executable, &length) != 0)
	{
		executable[0] = '\0';
	}
	v8::V8::InitializeICUDefaultLocation(executable, icuPath && *icuPath ? icuPath : nullptr);
}
}

namespace embedder
{
ProcessState InitializeProcess(const std::vector<std::string>& args, uint64_t extraFlags)
{
	using namespace ProcessInitializationFlags;
	ProcessState state;
	uint64_t flags = kNoInitializeV8 | kNoInitializeNodeV8Platform | extraFlags;
	state.initialization = InitializeOncePerProcess(args, static_cast<Flags>(flags));
	if (state.initialization->early_return())
	{
		return state;
	}
	state.platform = MultiIsolatePlatform::Create(kPlatformThreads);
	InitializeIcuLocation();
	v8::V8::InitializePlatform(state.platform.get());
	v8::V8::Initialize();
	return state;
}
}

int Start(int argc, char** argv, int execArgc, char** execArgv)
{
	std::vector<std::string> args;
	bool tookAltOption = false;
	for (int i = 0; i < argc; ++i)
	{
		if (i > 0 && std::strcmp(argv[i], kAltModeOption) == 0)
		{
			tookAltOption = true;
			continue;
		}
		args.emplace_back(argv[i]);
	}

	embedder::ProcessState state = embedder::InitializeProcess(args, 0);
	const InitializationResult& initialization = *state.initialization;
	PrintErrors(initialization.errors());
	if (initialization.early_return())
	{
		return initialization.exit_code();
	}

	std::vector<std::string> execArgs(execArgv, execArgv + execArgc);
	execArgs.insert(execArgs.end(), initialization.exec_args().begin(), initialization.exec_args().end());
	if (tookAltOption)
	{
		execArgs.emplace_back(kAltModeOption);
	}

	std::vector<std::string> errors;
	auto setup = CommonEnvironmentSetup::Create(state.platform.get(), &errors, initialization.args(), execArgs,
	                                            EnvironmentFlags::kDefaultFlags);
	if (!setup)
	{
		PrintErrors(errors);
		return 1;
	}

	int exitCode = 1;
	{
		v8::Isolate* isolate = setup->isolate();
		v8::Locker locker(isolate);
		v8::Isolate::Scope isolateScope(isolate);
		v8::HandleScope handleScope(isolate);
		v8::Context::Scope contextScope(setup->context());
		if (embedder::LoadEnvironment(setup->env(), tookAltOption, kMainScript))
		{
			exitCode = SpinEventLoop(setup->env()).FromMaybe(1);
		}
		else
		{
			// The error was reported as an uncaught exception, whose exit
			// code the environment keeps.
			exitCode = EmitProcessExit(setup->env()).FromMaybe(1);
		}
	}
	setup.reset();
	v8::V8::Dispose();
	v8::V8::DisposePlatform();
	TearDownOncePerProcess();
	return exitCode;
}
}
