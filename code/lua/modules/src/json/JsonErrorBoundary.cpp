/*
 * Turns a caught exception into a JsonFailure record and later raises that record as a Lua error.
 * The From overloads keep just what the raise needs; RaiseFailure cuts the stack back to the entry
 * height and chooses the text by kind. Texts are pushed through PushTextProtected, so a failure
 * while building one leads to a short fixed text.
 */
#include "JsonErrorBoundary.h"

#include <cstdio>

#include "lauxlib.h"

namespace luajson
{
namespace
{
int PushText(lua_State* L)
{
	// lua_pushstring can raise a memory error, so it runs here as a C function under lua_pcall.
	lua_pushstring(L, static_cast<const char*>(lua_touserdata(L, 1)));
	return 1;
}

[[noreturn]] void RaiseText(lua_State* L, const char* text)
{
	if (!PushTextProtected(L, text))
	{
		lua_pushliteral(L, "Unexpected exception");
	}
	lua_error(L);
	__builtin_unreachable();
}
}

JsonFailure JsonFailure::From(const rapidjson::LuaCallException&)
{
	JsonFailure failure;
	failure.kind = Kind::ScriptError;
	return failure;
}

JsonFailure JsonFailure::From(const rapidjson::LuaTypeException& e)
{
	JsonFailure failure;
	failure.kind = Kind::Type;
	failure.luaType = e.LuaType();
	failure.typeKind = e.TypeKind();
	return failure;
}

JsonFailure JsonFailure::From(const std::exception& e)
{
	JsonFailure failure;
	failure.message = e.what();
	// Copied, because what() may point into a Lua string that the later stack cut drops.
	return failure;
}

bool PushTextProtected(lua_State* L, const char* text)
{
	if (!lua_checkstack(L, 2))
	{
		return false;
	}
	lua_pushcfunction(L, PushText);
	lua_pushlightuserdata(L, const_cast<char*>(text));
	if (lua_pcall(L, 1, 1, 0) != LUA_OK)
	{
		// A failed lua_pcall leaves its error object, which must go for the stack to end as it
		// began.
		lua_pop(L, 1);
		return false;
	}
	return true;
}

void RaiseFailure(lua_State* L, int entryTop, const JsonFailure& failure)
{
	switch (failure.kind)
	{
		case JsonFailure::Kind::ScriptError:
			if (lua_gettop(L) > entryTop && lua_checkstack(L, 2))
			{
				// Moves the error value to the first slot above the entry height, so the cut
				// leaves it on top, where lua_error takes it.
				lua_copy(L, -1, entryTop + 1);
				lua_settop(L, entryTop + 1);
				lua_error(L);
			}
			lua_settop(L, entryTop);
			RaiseText(L, "Unexpected exception");
		case JsonFailure::Kind::Type:
		{
			lua_settop(L, entryTop);
			const char* format = failure.typeKind == rapidjson::LuaTypeException::kValue ? "type '%s' is not supported by JSON\n"
			                   : failure.typeKind == rapidjson::LuaTypeException::kKey   ? "type '%s' is not supported as a keyorder by JSON\n"
			                                                                             : nullptr;
			if (format == nullptr)
			{
				RaiseText(L, "LuaTypeException");
			}
			char text[96];
			std::snprintf(text, sizeof text, format, lua_typename(L, failure.luaType));
			RaiseText(L, text);
		}
		case JsonFailure::Kind::Message:
			break;
	}
	lua_settop(L, entryTop);
	RaiseText(L, failure.message.c_str());
}
}
