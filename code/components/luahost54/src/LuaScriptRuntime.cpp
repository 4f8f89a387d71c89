// The runtime object: construction, Create (the boot of the resource's Lua
// state), Destroy, and the few host answers every other part of the
// runtime asks for.

#include "LuaScriptRuntime.h"

#include "ConsoleOutput.h"
#include "LuaDialect.h"
#include "LuaStateAllocator.h"
#include "RuntimeEntryScope.h"
#include "RuntimeLibraries.h"
#include "ScriptPrint.h"

#include "lauxlib.h"

#include <atomic>

namespace ky
{
namespace
{
// Ids distinguish the runtimes of a resource and name them in canonical
// function references; a counter keeps them unique for the process.
std::atomic<int32_t> g_nextInstanceId{1};

constexpr result_t kOutOfMemory = static_cast<result_t>(0x8007000Eu);

constexpr const char* kBootScripts[] = {
	"ostra:/scripting/lua/deferred.lua",
	"ostra:/scripting/lua/scheduler.lua",
	"ostra:/scripting/lua/graph.lua",
	"ostra:/scripting/lua/http.lua",
};

template<typename T>
T* QueryWithoutReference(IScriptHost* host)
{
	OMPtr<IScriptHost> owner(host);
	OMPtr<T> queried;
	owner.As(&queried);
	// The host keeps the object alive as long as the runtime.
	return queried.GetRef();
}
}

LuaScriptRuntime::LuaScriptRuntime() : m_state(NewRuntimeState()), m_instanceId(g_nextInstanceId.fetch_add(1))
{
}

LuaScriptRuntime::~LuaScriptRuntime()
{
	m_missingNatives.clear();
	m_runningCoroutines.clear();
	m_scriptIdentifiers.clear();
	m_nativesDirectory.clear();
	for (auto& routine : m_routines)
	{
		routine.reset();
	}
	m_debugListener.reset();
	// Released without Destroy: the host must not keep this runtime's
	// bookmarks, and the state's finalisers act on no runtime.
	if (m_bookmarkHost)
	{
		m_bookmarkHost->RemoveBookmarks(this);
		m_bookmarkHost = nullptr;
	}
	if (m_state)
	{
		NoCurrentRuntimeScope detached;
		CloseState();
	}
}

std::string LuaScriptRuntime::GetResourceName() const
{
	char* name = nullptr;
	if (!m_resourceData || KY_FAILED(m_resourceData->GetResourceName(&name)) || !name)
	{
		return {};
	}
	return name;
}

result_t LuaScriptRuntime::Create(IScriptHost* scriptHost)
{
	m_scriptHost = scriptHost;
	m_resourceData = QueryWithoutReference<IScriptHostWithResourceData>(scriptHost);
	m_manifest = QueryWithoutReference<IScriptHostWithManifest>(scriptHost);
	m_bookmarkHost = QueryWithoutReference<IScriptHostWithBookmarks>(scriptHost);
	if (!m_resourceData || !m_manifest || !m_bookmarkHost)
	{
		return KY_E_NOINTERFACE;
	}
	m_bookmarkHost->CreateBookmarks(this);

	if (!m_state)
	{
		return kOutOfMemory;
	}
	return Boot();
}

result_t LuaScriptRuntime::Boot()
{
	// A resource that names a known legacy manifest version, or a version
	// from "adamant" on, gets the current natives.
	std::string nativesFile = "natives_21e43a33.lua";
	bool between = false;
	if (KY_SUCCEEDED(m_manifest->IsManifestVersionBetween(guid_t{}, guid_t{}, &between)) && between)
	{
		nativesFile = "natives_server.lua";
	}
	between = false;
	char lower[] = "adamant";
	char upper[] = "";
	if (KY_SUCCEEDED(m_manifest->IsManifestVersionV2Between(lower, upper, &between)) && between)
	{
		nativesFile = "natives_server.lua";
	}

	{
		RuntimeEntryScope scope(this);
		std::string error;
		if (!OpenRuntimeLibraries(m_state, &m_tracebackFunction, &error))
		{
			ScriptPrint("Error starting Lua in resource %s: %s\n", GetResourceName(), error);
			return kOutOfMemory;
		}
	}

	result_t loaded = RunNativesLoader(nativesFile);
	if (KY_FAILED(loaded))
	{
		return loaded;
	}
	for (const char* script : kBootScripts)
	{
		result_t ran = RunScriptFile(script, Loader::System);
		if (KY_FAILED(ran))
		{
			return ran;
		}
	}

	lua_pushnil(m_state);
	lua_setglobal(m_state, "dofile");
	lua_pushnil(m_state);
	lua_setglobal(m_state, "loadfile");
	lua_pushcfunction(m_state, &LuaPrint);
	lua_setglobal(m_state, "print");
	lua_pushcfunction(m_state, &LuaRequire);
	lua_setglobal(m_state, "require");

	if (dialect::kHasWarnings)
	{
		dialect::SetWarningFunction(m_state, &LuaWarning);
		m_warningFunctionInstalled = true;
	}
	return KY_S_OK;
}

result_t LuaScriptRuntime::Destroy()
{
	if (m_bookmarkHost)
	{
		m_bookmarkHost->RemoveBookmarks(this);
		// Nothing may be scheduled for this runtime from here on.
		m_bookmarkHost = nullptr;
	}
	Routine(RoutineKind::Event).reset();
	Routine(RoutineKind::CallRef).reset();
	Routine(RoutineKind::DeleteRef).reset();
	Routine(RoutineKind::DuplicateRef).reset();

	if (!m_state)
	{
		return KY_S_OK;
	}
	// Destroyed from inside its own scripts (a script that stops its own
	// resource): the state still runs below this call, so it is closed when
	// the outermost entry ends.
	if (m_entryDepth > 0)
	{
		m_closePending = true;
		return KY_S_OK;
	}
	RuntimeEntryScope scope(this);
	CloseState();
	return KY_S_OK;
}

void LuaScriptRuntime::LeaveScope()
{
	if (--m_entryDepth == 0 && m_closePending)
	{
		m_closePending = false;
		CloseState();
	}
}

void LuaScriptRuntime::CloseState()
{
	// The profile's hooks and its holder of the profiler go first; then
	// finalisers and to-be-closed values run during the close.
	StopScriptProfiling(this);
	lua_State* state = m_state;
	lua_close(state);
	m_state = nullptr;
	m_runningCoroutines.clear();
	m_warningFunctionInstalled = false;
}

result_t LuaScriptRuntime::GetMemoryUsage(int64_t* memoryUsage)
{
	*memoryUsage = 0;
	if (!m_state)
	{
		return KY_S_OK;
	}
	RuntimeEntryScope scope(this);
	int64_t kilobytes = lua_gc(m_state, LUA_GCCOUNT, 0);
	int64_t remainder = lua_gc(m_state, LUA_GCCOUNTB, 0);
	*memoryUsage = kilobytes * 1024 + remainder;
	return KY_S_OK;
}
}
