/*
 * Turns lmprof callbacks into scope records on the profiler component and moves each runtime
 * through idle, requested, running and stopping. SetupProfiler and ShutdownProfiler set the wanted
 * state, and the next ProfilerStep builds or removes the lmprof state. StartLmprof hangs a holder
 * on that state, through which both event callbacks reach the profiler. StopScriptProfiling tears
 * down without waiting for a step.
 */
#include "ScriptProfiling.h"

#include "InitFunction.h"
#include "LuaScriptRuntime.h"
#include "ProfilerComponent.h"
#include "ResourceManager.h"
#include "lmprof/Lmprof.h"

#include "lauxlib.h"

#include <chrono>
#include <climits>

namespace ky
{
// Refreshed at the manager tick and read by ResumeBookmark, so it can lag behind the component by
// up to a tick.
bool g_profilerRecording = false;

namespace
{
using namespace lmprof;

constexpr uint32_t kCallbackMode = mode::kCallback | mode::kMemory | mode::kInstrument;
// load_stack, mismatch, compress_graph and gc_count.
constexpr uint32_t kCallbackOptions = 0xF0;
constexpr int64_t kMemorySampleInterval = 16;

// The profiler the records go to; released with the lmprof state.
struct ProfilerHolder
{
	fwRefContainer<ProfilerComponent> profiler;
};

uint64_t SteadyMicroseconds()
{
	return static_cast<uint64_t>(
	    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
	        .count() /
	    1000);
}

ProfilerComponent* Recording(State* S)
{
	// Null while nothing records: the callbacks then drop their events, though the hooks stay
	// installed.
	ProfilerComponent* profiler = static_cast<ProfilerHolder*>(S->context)->profiler.GetRef();
	return profiler && profiler->IsRecording() ? profiler : nullptr;
}

void Append(ProfilerComponent* profiler, uint64_t threadId, bool enter, uint64_t time, std::string name,
            int64_t where)
{
	// Times are stored relative to the start of the recording. An exit record carries no name, so
	// it pairs with its enter record by order.
	profiler->Record({static_cast<int32_t>(threadId),
	                  static_cast<int32_t>(enter ? ProfilerEventType::EnterScope : ProfilerEventType::ExitScope),
	                  time - static_cast<uint64_t>(profiler->GetStartTime()), enter ? std::move(name) : std::string(),
	                  {}, where});
}

int FunctionEvent(lua_State*, State* S, Frame* frame, int enter)
{
	// Only every sixteenth event (and the first) carries a memory figure.
	int64_t where = 0;
	// StartLmprof sets the counter to 1, so events 1, 17 and 33 are sampled. Root and ignored
	// frames use up a turn too, since the countdown comes before the test that skips them.
	if (--S->counterFrequency <= 0)
	{
		where = static_cast<int64_t>(frame->measure.allocated - frame->measure.deallocated);
		S->counterFrequency = kMemorySampleInterval;
	}
	if (frame->record->flags & (record_flag::kRoot | record_flag::kIgnored))
	{
		return 0;
	}
	if (ProfilerComponent* profiler = Recording(S))
	{
		Append(profiler, frame->measure.threadId, enter != 0, frame->measure.time,
		       frame->record->name ? *frame->record->name : "?", where);
	}
	return 0;
}

int CoroutineEvent(lua_State* L, State* S, uint64_t, uint64_t threadId, int enter)
{
	if (ProfilerComponent* profiler = Recording(S))
	{
		Append(profiler, S->now.threadId, enter != 0, S->now.time,
		       enter ? FunctionName(L, threadId, "Thread") : std::string(),
		       static_cast<int64_t>(S->now.allocated - S->now.deallocated));
	}
	return 0;
}

void FreeHolder(lua_State*, void* context)
{
	// Deleting the holder drops its reference to the profiler.
	delete static_cast<ProfilerHolder*>(context);
}

int InstallProtected(lua_State* L)
{
	InstallHooks(L, static_cast<State*>(lua_touserdata(L, 1)), 1);
	return 0;
}

// Makes and starts the callback-mode state on the main Lua state.
bool StartLmprof(LuaScriptRuntime* runtime, int32_t threadId)
{
	ResourceManager* manager = ResourceManager::GetCurrent(true);
	if (!manager || !manager->HasComponent<ProfilerComponent>())
	{
		return false;
	}
	lua_State* L = runtime->GetState();
	int top = lua_gettop(L);
	State* S = NewStateObject(L);
	InitializeState(L, S, kCallbackMode, &DefaultErrorCallback);
	// TearDown removes only a state with this mark.
	S->state |= state::kRuntimeOwned;
	S->clock = &SteadyMicroseconds;
	S->options = kCallbackOptions;
	S->configuredProcessId = S->now.processId = 1;
	S->configuredThreadId = S->now.threadId = static_cast<uint64_t>(threadId);
	S->counterFrequency = 1;
	S->context = new ProfilerHolder{manager->GetComponent<ProfilerComponent>()};
	S->freeCallback = &FreeHolder;
	S->routineCallback = &FunctionEvent;
	S->scopeCallback = &CoroutineEvent;

	// Starting can raise (a script set a debug hook meanwhile); the step
	// runs outside Lua, so it runs the start protected.
	lua_pushcfunction(L, &InstallProtected);
	// Copies the lmprof state from below the function, as InstallProtected expects it at index 1;
	// the original stays on the stack until the settop.
	lua_pushvalue(L, -2);
	bool started = lua_pcall(L, 1, 0, 0) == LUA_OK;
	if (!started && S->freeCallback)
	{
		// The holder is released here after a failed start, and clearing both fields keeps it from
		// being freed a second time through S.
		S->freeCallback(L, S->context);
		S->context = nullptr;
		S->freeCallback = nullptr;
	}
	lua_settop(L, top);
	return started;
}

void TearDown(LuaScriptRuntime* runtime)
{
	lua_State* L = runtime->GetState();
	runtime->SetProfiler(ProfilerState::Idle, 0);
	State* S = GetSingleton(L);
	if (!S || !S->Has(state::kRuntimeOwned))
	{
		return;
	}
	PopRemainingStacks(L, S, false);
	ClearSingleton(L, S);
	// A full collection runs only if the collector was running; one that a script has stopped
	// stays stopped.
	if (lua_gc(L, LUA_GCISRUNNING, 0))
	{
		lua_gc(L, LUA_GCCOLLECT, 0);
		lua_gc(L, LUA_GCRESTART, 0);
	}
}

bool RefreshProfilerRecording(ResourceManager* manager)
{
	g_profilerRecording = manager->GetComponent<ProfilerComponent>()->IsRecording();
	return true;
}
}

bool ProfilerStep(LuaScriptRuntime* runtime, bool entering)
{
	if (!runtime->GetState())
	{
		return false;
	}
	switch (runtime->GetProfilerState())
	{
	case ProfilerState::Idle:
		return false;
	case ProfilerState::Requested:
	{
		bool started = StartLmprof(runtime, runtime->GetProfilerThreadId());
		// A failed start falls back to Idle, so later steps do not retry until SetupProfiler is
		// called again.
		runtime->SetProfiler(started ? ProfilerState::Running : ProfilerState::Idle,
		                     started ? runtime->GetProfilerThreadId() : 0);
		return entering && started;
	}
	case ProfilerState::Running:
	{
		State* S = GetSingleton(runtime->GetState());
		if (!S)
		{
			return false;
		}
		// On entering, the result decides whether ProfilerStepScope takes the matching leaving
		// step.
		return (entering ? Resume(runtime->GetState(), S) : Pause(runtime->GetState(), S)) != 0;
	}
	case ProfilerState::StopRequested:
		TearDown(runtime);
		return false;
	}
	return false;
}

void StopScriptProfiling(LuaScriptRuntime* runtime)
{
	// In the Requested state there is no lmprof state yet, so TearDown just resets the runtime to
	// Idle.
	if (runtime->GetState() && runtime->GetProfilerState() != ProfilerState::Idle)
	{
		TearDown(runtime);
	}
}

result_t LuaScriptRuntime::SetupProfiler(void*, int32_t profilerThreadId)
{
	// Refuses when a debug hook or an lmprof state is already present, since the Lua state has a
	// single hook slot.
	if (!m_state || lua_gethook(m_state) || GetSingleton(m_state))
	{
		return KY_E_INVALIDARG;
	}
	SetProfiler(ProfilerState::Requested, profilerThreadId);
	return KY_S_OK;
}

result_t LuaScriptRuntime::ShutdownProfiler()
{
	if (m_profilerState == ProfilerState::Running)
	{
		// The hooks stay until the next step, which tears them down.
		m_profilerState = ProfilerState::StopRequested;
	}
	else
	{
		SetProfiler(ProfilerState::Idle, 0);
	}
	return KY_S_OK;
}

static InitFunction initFunction([] {
	ResourceManager::OnInitializeInstance.Connect(
	    [](ResourceManager* manager) {
		    manager->OnTick.Connect([manager] { return RefreshProfilerRecording(manager); }, INT_MIN);
		    return true;
	    },
	    0);
});
}
