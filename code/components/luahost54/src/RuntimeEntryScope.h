#pragma once

// Every call from the host that runs Lua code passes through a
// RuntimeEntryScope. On entry it pushes the runtime on the process-wide
// script runtime handler (which takes the handler's recursive lock until the
// matching pop), makes the runtime's host the current script host and the
// runtime the current Lua runtime. On exit it closes the runtime's state
// when Destroy came while the runtime was running and restores the runtime
// that was current before.
//
// Threads: the script thread only; the handler's lock keeps other threads'
// runtimes from interleaving with it.

#include "ScriptInterfaces.h"

namespace ky
{
class LuaScriptRuntime;

// Tells the script runtime handler which runtime is running.
class PushEnvironment
{
public:
	explicit PushEnvironment(OMPtr<IScriptRuntime> runtime);
	~PushEnvironment();

	PushEnvironment(const PushEnvironment&) = delete;
	PushEnvironment& operator=(const PushEnvironment&) = delete;

private:
	OMPtr<IScriptRuntimeHandler> m_handler;
	OMPtr<IScriptRuntime> m_curRuntime;
};

class RuntimeEntryScope
{
public:
	explicit RuntimeEntryScope(LuaScriptRuntime* runtime);
	~RuntimeEntryScope();

	RuntimeEntryScope(const RuntimeEntryScope&) = delete;
	RuntimeEntryScope& operator=(const RuntimeEntryScope&) = delete;

private:
	LuaScriptRuntime* m_runtime;
	PushEnvironment m_environment;
	OMPtr<LuaScriptRuntime> m_previous;
};

// Leaves no runtime current for its lifetime: a state closed by the last
// Release runs its finalisers without acting on whichever runtime happens
// to be current.
class NoCurrentRuntimeScope
{
public:
	NoCurrentRuntimeScope();
	~NoCurrentRuntimeScope();

	NoCurrentRuntimeScope(const NoCurrentRuntimeScope&) = delete;
	NoCurrentRuntimeScope& operator=(const NoCurrentRuntimeScope&) = delete;

private:
	OMPtr<LuaScriptRuntime> m_previous;
};
}
