#pragma once

// The runtime's side of the server profiler: when a recording covers the
// resource, the lmprof state runs in callback mode inside the Lua state and
// every Lua function entry and exit, and every coroutine switch, becomes a
// scope record on the resource's own profiler track. The state is changed
// only at profiler steps, taken around every call into Lua: a step made
// while entering resumes it, one made while leaving pauses it.
//
// Threads: the script thread, inside the runtime's entry scopes.

#include <cstdint>

namespace ky
{
class LuaScriptRuntime;

enum class ProfilerState : uint8_t
{
	Idle = 0,
	// SetupProfiler was called; the lmprof state does not exist yet.
	Requested = 1,
	Running = 2,
	// ShutdownProfiler was called while running.
	StopRequested = 3,
};

// True when the caller must take the step again with entering false after
// the Lua code ran.
bool ProfilerStep(LuaScriptRuntime* runtime, bool entering);

// Tears a running lmprof state down at once (the state is about to close).
void StopScriptProfiling(LuaScriptRuntime* runtime);

// A step around one call into Lua: entering on construction, leaving on
// destruction when the first step asked for it.
class ProfilerStepScope
{
public:
	explicit ProfilerStepScope(LuaScriptRuntime* runtime) : m_runtime(runtime), m_leave(ProfilerStep(runtime, true)) {}
	~ProfilerStepScope()
	{
		if (m_leave)
		{
			ProfilerStep(m_runtime, false);
		}
	}

	ProfilerStepScope(const ProfilerStepScope&) = delete;
	ProfilerStepScope& operator=(const ProfilerStepScope&) = delete;

private:
	LuaScriptRuntime* m_runtime;
	bool m_leave;
};

// The last recording state the manager tick saw (RefreshProfilerRecording).
extern bool g_profilerRecording;
}
