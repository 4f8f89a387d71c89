#pragma once

// The process-wide stack of running script runtimes. A runtime pushes itself
// whenever it runs script code and pops itself after; natives and the host
// learn from the stack on whose behalf they run. One recursive lock, held
// from each push to its pop, serialises script execution across threads;
// nested pushes on the holding thread are free.
//
// Owner: the thread that holds the runtime lock. The stack and the boundary
// entries are read and written only by that thread.

#include "ScriptInterfaces.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ky
{
class ScriptRuntimeHandler : public OMClass<ScriptRuntimeHandler, IScriptRuntimeHandler>
{
public:
	result_t PushRuntime(IScriptRuntime* runtime) override;
	result_t GetCurrentRuntime(IScriptRuntime** runtime) override;
	result_t PopRuntime(IScriptRuntime* runtime) override;
	result_t GetInvokingRuntime(IScriptRuntime** runtime) override;
	result_t TryPushRuntime(IScriptRuntime* runtime) override;
};

// The opaque blobs a runtime submits to mark where its frames begin and end,
// one entry per pushed runtime.
struct RuntimeBoundary
{
	std::optional<std::string> start;
	std::optional<std::string> end;
};

namespace scripting
{
// The innermost push's boundary entry, or null with nothing pushed.
RuntimeBoundary* GetInnermostBoundary();

// The innermost runtime without a reference, or null.
IScriptRuntime* PeekCurrentRuntime();

// Every pushed runtime with its boundary entry, innermost first.
void ForEachPushedRuntime(const std::function<void(IScriptRuntime*, const RuntimeBoundary&)>& visit);

// Run when the last pushed runtime is popped (StackTraceNative.cpp).
void OnRuntimeStackEmptied();
}
}
