// The error conventions of json.encode and json.decode. Each entry point
// runs its native work in one try block and records what was thrown in a
// JsonFailure; once the native objects are gone it cuts the Lua stack back
// to its entry height and raises (or, for decode, returns) the failure.
#pragma once

#include <string>

#include "lua.h"

#include "JsonExceptions.h"

namespace luajson
{
struct JsonFailure
{
	enum class Kind
	{
		ScriptError, // a script function's error value is on top of the stack
		Type,        // a value or key of a type JSON cannot hold
		Message,     // any other std::exception: its text
	};

	Kind kind = Kind::Message;
	int luaType = 0;
	int typeKind = 0;
	std::string message;

	static JsonFailure From(const rapidjson::LuaCallException& e);
	static JsonFailure From(const rapidjson::LuaTypeException& e);
	static JsonFailure From(const std::exception& e);
};

// Raises the failure as a Lua error in the state; never returns.
[[noreturn]] void RaiseFailure(lua_State* L, int entryTop, const JsonFailure& failure);

// Pushes `text` from inside a protected call; false (nothing pushed) when
// even that failed.
bool PushTextProtected(lua_State* L, const char* text);
}
