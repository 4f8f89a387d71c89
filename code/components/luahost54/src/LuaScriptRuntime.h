#pragma once

// One resource's Lua scripts. The script host makes one runtime per started
// resource that has Lua 5.4 scripts, calls Create, offers it the resource's
// script files, and then drives it through the interfaces below: due
// bookmarks, events, function-reference calls, stack walks and warnings.
//
// The runtime owns one Lua state of the dialect. Create opens the libraries,
// builds the host table `Ostra`, loads the natives and runs the three boot
// scripts of ostra:/scripting/lua/, which register the routines through
// which the runtime reaches back into Lua (event delivery, function
// references, stack traces, decoding native results).
//
// Threads: owned by the script thread (the server's main loop). Every call
// that runs Lua code passes through a RuntimeEntryScope, which holds the
// process-wide script runtime handler's recursive lock from entry to exit;
// the runtime has no lock of its own.

#include "ScriptInterfaces.h"
#include "ScriptProfiling.h"

#include "lauxlib.h"
#include "lua.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ky
{
class Resource;

// A Lua function registered by the boot scripts, by registry reference.
// Routines always run on the runtime's main state: the coroutine that
// registered one may be suspended or gone by the time it is called.
struct LuaRoutine
{
	int reference = LUA_NOREF;
};

// Cells whose address a native writes through; pool 0 integers, pool 1
// floats, pool 2 vectors. Sixteen bytes each, so a cell's pool follows from
// its offset.
struct PointerValueCell
{
	uint8_t free = 1;
	uint64_t value = 0;
};

static_assert(sizeof(PointerValueCell) == 16);

constexpr int kPointerValueCellsPerPool = 64;
constexpr int kPointerValuePools = 3;

class LuaScriptRuntime
	: public OMClass<LuaScriptRuntime, IScriptRuntime, IScriptFileHandlingRuntime, IScriptTickRuntimeWithBookmarks,
	                 IScriptEventRuntime, IScriptRefRuntime, IScriptMemInfoRuntime, IScriptStackWalkingRuntime,
	                 IScriptDebugRuntime, IScriptProfiler, IScriptWarningRuntime>
{
public:
	LuaScriptRuntime();
	~LuaScriptRuntime() override;

	// IScriptRuntime
	result_t Create(IScriptHost* scriptHost) override;
	result_t Destroy() override;
	void* GetParentObject() override { return m_parentObject; }
	void SetParentObject(void* parentObject) override { m_parentObject = parentObject; }
	int32_t GetInstanceId() override { return m_instanceId; }

	// IScriptFileHandlingRuntime (ScriptLoading.cpp)
	int32_t HandlesFile(char* scriptFile, IScriptHostWithResourceData* metadata) override;
	result_t LoadFile(char* scriptFile) override;

	// IScriptTickRuntimeWithBookmarks (ScriptThreads.cpp)
	result_t TickBookmarks(const uint64_t* bookmarks, int32_t numBookmarks) override;

	// IScriptEventRuntime and IScriptRefRuntime (HostRoutines.cpp)
	result_t TriggerEvent(char* eventName, char* argsSerialized, uint32_t serializedSize, char* sourceId) override;
	result_t CallRef(int32_t refIdx, char* argsSerialized, uint32_t argsSize, IScriptBuffer** retval) override;
	result_t DuplicateRef(int32_t refIdx, int32_t* newRefIdx) override;
	result_t RemoveRef(int32_t refIdx) override;

	// IScriptMemInfoRuntime
	result_t RequestMemoryUsage() override { return KY_S_OK; }
	result_t GetMemoryUsage(int64_t* memoryUsage) override;

	// IScriptStackWalkingRuntime (HostRoutines.cpp)
	result_t WalkStack(char* boundaryStart, uint32_t boundaryStartLength, char* boundaryEnd,
	                   uint32_t boundaryEndLength, IScriptStackWalkVisitor* visitor) override;

	// IScriptDebugRuntime (ScriptLoading.cpp)
	result_t SetDebugEventListener(kyIBase* listener) override;
	result_t SetScriptIdentifier(char* fileName, int32_t scriptId) override;

	// IScriptProfiler (ScriptProfiling.cpp)
	result_t SetupProfiler(void* profiler, int32_t profilerThreadId) override;
	result_t ShutdownProfiler() override;

	// IScriptWarningRuntime (ConsoleOutput.cpp)
	result_t EmitWarning(char* channel, char* message) override;

	lua_State* GetState() const { return m_state; }
	IScriptHost* GetScriptHost() const { return m_scriptHost; }
	IScriptHostWithBookmarks* GetBookmarkHost() const { return m_bookmarkHost; }
	Resource* GetResource() const { return static_cast<Resource*>(m_parentObject); }
	lua_CFunction GetTracebackFunction() const { return m_tracebackFunction; }

	// The resource's name as the host reports it; empty without a host.
	std::string GetResourceName() const;

	// Script loading (ScriptLoading.cpp).
	enum class Loader
	{
		Host,
		System,
	};
	result_t RunScriptFile(const std::string& name, Loader loader);
	result_t RunNativesLoader(const std::string& nativesFile);
	const std::string& GetNativesDirectory() const { return m_nativesDirectory; }
	std::unordered_set<uint32_t>& GetMissingNatives() { return m_missingNatives; }
	// Whether the manifest has entries under both "is_kezv2" and
	// "use_experimental_kyv2_oal": its natives then come as typed wrappers.
	bool AsksForTypedNatives() const;

	// Threads (ScriptThreads.cpp).
	std::deque<lua_State*>& GetRunningCoroutines() { return m_runningCoroutines; }
	int GetBoundaryRoutine() const { return m_boundaryRoutine; }
	void SetBoundaryRoutine(int reference) { m_boundaryRoutine = reference; }

	// The routines the boot scripts register; the first registration of
	// each kind wins (HostTable.cpp).
	enum class RoutineKind
	{
		Event,
		CallRef,
		DuplicateRef,
		DeleteRef,
		StackTrace,
		ObjectDecoder,
		Count,
	};
	std::optional<LuaRoutine>& Routine(RoutineKind kind) { return m_routines[static_cast<int>(kind)]; }

	// Decodes a native's object result on L, leaving exactly one value there
	// (HostRoutines.cpp).
	void DecodeObjectResult(lua_State* L, const char* bytes, size_t length);

	// Script profiling (ScriptProfiling.cpp).
	ProfilerState GetProfilerState() const { return m_profilerState; }
	int32_t GetProfilerThreadId() const { return m_profilerThreadId; }
	void SetProfiler(ProfilerState state, int32_t threadId)
	{
		m_profilerState = state;
		m_profilerThreadId = threadId;
	}

	PointerValueCell* GetPointerValueCells() { return &m_pointerValueCells[0][0]; }

	// Entry scopes of this runtime nest; a Destroy that comes while one is
	// open closes the state when the outermost one ends.
	void EnterScope() { ++m_entryDepth; }
	void LeaveScope();

private:
	result_t Boot();
	void CloseState();
	result_t LoadHostScript(const std::string& name);
	result_t LoadSystemScript(const std::string& name);
	// 1 with the compiled chunk on the main state's stack, or a failure.
	result_t ParseScript(kyIStream* stream, const std::string& name);
	void ReportActiveLines(const std::string& scriptName);

	// Null when the state could not be made, and after Destroy.
	lua_State* m_state = nullptr;
	lua_CFunction m_tracebackFunction = nullptr;

	// The host keeps these alive while the runtime exists; no references.
	IScriptHost* m_scriptHost = nullptr;
	IScriptHostWithBookmarks* m_bookmarkHost = nullptr;
	IScriptHostWithResourceData* m_resourceData = nullptr;
	IScriptHostWithManifest* m_manifest = nullptr;

	OMPtr<kyIBase> m_debugListener;
	std::optional<LuaRoutine> m_routines[static_cast<int>(RoutineKind::Count)];
	int m_boundaryRoutine = 0;
	void* m_parentObject = nullptr;
	PointerValueCell m_pointerValueCells[kPointerValuePools][kPointerValueCellsPerPool];
	int32_t m_instanceId;
	std::string m_nativesDirectory;
	std::unordered_map<std::string, int32_t> m_scriptIdentifiers;
	// The coroutine resumed last and still running is at the front.
	std::deque<lua_State*> m_runningCoroutines;
	std::unordered_set<uint32_t> m_missingNatives;
	// Set once boot has replaced the warning function: EmitWarning calls it.
	bool m_warningFunctionInstalled = false;
	int m_entryDepth = 0;
	bool m_closePending = false;
	ProfilerState m_profilerState = ProfilerState::Idle;
	// 0 while idle.
	int32_t m_profilerThreadId = 0;
};

// The runtime whose Lua code runs now, with a reference; null outside every
// entry scope. Written only by RuntimeEntryScope, on the script thread.
LuaScriptRuntime* CurrentLuaRuntime();
// The current runtime, or a Lua error when Lua code runs outside any entry
// scope (finalisers run by a state closed without one).
LuaScriptRuntime* CheckCurrentLuaRuntime(lua_State* L);
// The host of the runtime entered last; never cleared. Typed native
// wrappers call through it. Set by every entry scope, and by tests alone.
IScriptHost* CurrentScriptHost();
void SetCurrentScriptHost(IScriptHost* host);
}
