/*
 * Keeps the process-wide record of which Lua runtime and script host are active, and swaps it as
 * scopes open and close. An entry scope holds the runtime that was current before it, so nested
 * scopes form a stack and must end in reverse order. Functions called from Lua, such as
 * LoadNative, find their runtime through CheckCurrentLuaRuntime.
 */
#include "RuntimeEntryScope.h"

#include "LuaScriptRuntime.h"

#include "Error.h"

#include "lauxlib.h"

#include <utility>

namespace ky
{
namespace
{
// Both are written by entry scopes, on the script thread (and by tests).
OMPtr<LuaScriptRuntime> g_currentLuaRuntime;
IScriptHost* g_currentScriptHost = nullptr;

// The one process-wide handler, made on first use and kept until the
// process ends.
IScriptRuntimeHandler* GetHandler()
{
	static IScriptRuntimeHandler* handler = [] {
		OMPtr<IScriptRuntimeHandler> handler;
		KY_ASSERT(KY_SUCCEEDED(ky::MakeInterface(&handler, CLSID_ScriptRuntimeHandler)));
		KY_ASSERT(handler.GetRef());
		// Detach hands the reference to the static pointer, so the end of the local smart pointer
		// does not release the handler.
		return handler.Detach();
	}();
	return handler;
}

OMPtr<IScriptRuntime> AsScriptRuntime(LuaScriptRuntime* runtime)
{
	return OMPtr<IScriptRuntime>(static_cast<IScriptRuntime*>(runtime));
}
}

LuaScriptRuntime* CurrentLuaRuntime()
{
	return g_currentLuaRuntime.GetRef();
}

LuaScriptRuntime* CheckCurrentLuaRuntime(lua_State* L)
{
	LuaScriptRuntime* runtime = g_currentLuaRuntime.GetRef();
	if (!runtime)
	{
		luaL_error(L, "no Lua runtime is running");
	}
	return runtime;
}

IScriptHost* CurrentScriptHost()
{
	return g_currentScriptHost;
}

void SetCurrentScriptHost(IScriptHost* host)
{
	g_currentScriptHost = host;
}

PushEnvironment::PushEnvironment(OMPtr<IScriptRuntime> runtime) : m_handler(GetHandler())
{
	KY_ASSERT(KY_SUCCEEDED(runtime.As(&m_curRuntime)));
	m_handler->PushRuntime(m_curRuntime.GetRef());
}

PushEnvironment::~PushEnvironment()
{
	if (m_curRuntime)
	{
		m_handler->PopRuntime(m_curRuntime.GetRef());
	}
}

RuntimeEntryScope::RuntimeEntryScope(LuaScriptRuntime* runtime)
	: m_runtime(runtime), m_environment(AsScriptRuntime(runtime)), m_previous(g_currentLuaRuntime)
{
	SetCurrentScriptHost(runtime->GetScriptHost());
	g_currentLuaRuntime = OMPtr<LuaScriptRuntime>(runtime);
	runtime->EnterScope();
}

RuntimeEntryScope::~RuntimeEntryScope()
{
	// The current pointer still holds a reference here, so the runtime outlives this call. The
	// handler's pop comes last, when m_environment is destroyed after this body.
	m_runtime->LeaveScope();
	g_currentLuaRuntime = std::move(m_previous);
}

NoCurrentRuntimeScope::NoCurrentRuntimeScope() : m_previous(std::move(g_currentLuaRuntime))
{
	g_currentLuaRuntime.reset();
}

NoCurrentRuntimeScope::~NoCurrentRuntimeScope()
{
	g_currentLuaRuntime = std::move(m_previous);
}
}
