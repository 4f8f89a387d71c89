/*
 * Gives scripts their print and require and carries warnings to the resource's console. Print
 * turns each argument into text through the global tostring and writes it piece by piece; require
 * serves modules that are already loaded and two more known by name. Warnings come from Lua's
 * warning function or from the host's interface call, and both end in one helper that remembers
 * between calls whether a message continues.
 */
#include "ConsoleOutput.h"

#include "LuaDialect.h"
#include "LuaScriptRuntime.h"
#include "ScriptPrint.h"
#include "lmprof/Lmprof.h"

#include "console/Console.h"

#include "lauxlib.h"

#include <cstring>
#include <string>

namespace ky
{
namespace
{
// Whether the last warning piece asked to be continued. Shared by every
// runtime of the library; only the script thread prints.
bool g_warningContinues = false;

void Warn(LuaScriptRuntime* runtime, const char* message, bool toContinue)
{
	std::string channel = "script:" + (runtime ? runtime->GetResourceName() : std::string()) + ":warning";
	if (!g_warningContinues)
	{
		size_t length = std::strlen(message);
		const char* lineEnd = length > 0 && message[length - 1] != '\n' ? "\n" : "";
		console::PrintWarning(channel, "%s%s", message, lineEnd);
	}
	else
	{
		console::Printf(channel, "%s", message);
	}
	g_warningContinues = toContinue;
}
}

int LuaPrint(lua_State* L)
{
	int count = lua_gettop(L);
	// Stays on top of the stack for the whole loop: each round pops its result, so index -1 is
	// tostring again when the next round copies it.
	lua_getglobal(L, "tostring");
	for (int i = 1; i <= count; ++i)
	{
		lua_pushvalue(L, -1);
		lua_pushvalue(L, i);
		lua_call(L, 1, 1);
		if (!dialect::IsTextType(lua_type(L, -1)))
		{
			return luaL_error(L, "'tostring' must return a string to 'print'");
		}
		size_t length = 0;
		const char* text = lua_tolstring(L, -1, &length);
		if (i > 1)
		{
			ScriptPrint("%s", "\t");
		}
		ScriptPrint("%s", std::string_view(text, length));
		lua_pop(L, 1);
	}
	ScriptPrint("\n");
	return 0;
}

int LuaRequire(lua_State* L)
{
	const char* name = luaL_checkstring(L, 1);
	lua_settop(L, 1);
	// With the stack cut to the name, this table lands at index 2, where the lookup below expects
	// it.
	luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
	lua_getfield(L, 2, name);
	if (lua_toboolean(L, -1))
	{
		return 1;
	}
	if (std::strcmp(name, "glm") == 0 && dialect::RequireMathModule(L))
	{
		return 1;
	}
	if (std::strcmp(name, "lmprof") == 0)
	{
		luaL_requiref(L, "lmprof", &lmprof::OpenModule, 0);
		return 1;
	}
	return luaL_error(L, "module '%s' not found", name);
}

void LuaWarning(void*, const char* message, int toContinue)
{
	Warn(CurrentLuaRuntime(), message ? message : "", toContinue != 0);
}

result_t LuaScriptRuntime::EmitWarning(char* channel, char* message)
{
	if (!dialect::kHasWarnings)
	{
		// The host prints the warning itself.
		return KY_E_NOTIMPL;
	}
	// Before the warning function is installed the text is dropped, yet the host is still told the
	// call succeeded.
	if (m_state && m_warningFunctionInstalled)
	{
		std::string text = fmt::sprintf("[%s] %s", channel ? channel : "", message ? message : "");
		Warn(this, text.c_str(), false);
	}
	return KY_S_OK;
}
}
