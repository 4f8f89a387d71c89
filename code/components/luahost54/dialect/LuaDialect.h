#pragma once

// What the Lua runtime's sources need of the Lua dialect they are built
// against: here the 5.4 dialect (one vector type with variants, warnings,
// to-be-closed variables). The legacy runtime (code/components/luahost)
// builds the same sources against the 5.3 dialect with its own copy of
// this header.

#include "lauxlib.h"
#include "lglm.h"
#include "lua.h"
#include "orbicle.h"

#include "TypedNativeTable.h"

namespace ky::dialect
{
// Resources with a "lua54" manifest entry run here, every other one on the
// legacy runtime.
constexpr bool kRunsLua54Resources = true;

// Warnings reach the state's warning function (EmitWarning, warn).
constexpr bool kHasWarnings = true;

// require 'glm': opens the math module, leaving it on the stack; false
// when the dialect has none.
inline bool RequireMathModule(lua_State* L)
{
	luaL_requiref(L, "glm", luaopen_glm, 0);
	return true;
}

// The typed wrapper of a native for resources that ask for them; null
// when there is none.
inline lua_CFunction FindTypedNative(const char* name)
{
	return typed_natives::FindTypedNative(name);
}

inline void* NewUserdata(lua_State* L, size_t size)
{
	return lua_newuserdatauv(L, size, 0);
}

// Strings and the values that convert to text in place: numbers, vectors.
inline bool IsTextType(int type)
{
	return type == LUA_TSTRING || type == LUA_TNUMBER || type == LUA_TVECTOR;
}

// The argument slots a vector fills for a native, one float per slot;
// returns their count, 0 when the value is no vector.
inline int VectorSlots(lua_State* L, int index, float slots[4])
{
	if (lua_type(L, index) != LUA_TVECTOR)
	{
		return 0;
	}
	lua_VecRecord record;
	int tag = lua_tovecrecord(L, index, 0, &record);
	int count = tag == LUA_VVECTOR2 ? 2 : tag == LUA_VVECTOR3 ? 3 : 4;
	for (int i = 0; i < count; ++i)
	{
		slots[i] = record.f[i];
	}
	return count;
}

inline void PushVector3(lua_State* L, float x, float y, float z)
{
	float xyz[3] = {x, y, z};
	lua_pushvector3(L, xyz);
}

// lua_resume, with the count of values yielded or returned.
inline int Resume(lua_State* thread, lua_State* from, int arguments, int* results)
{
	return lua_resume(thread, from, arguments, results);
}

// Closes the pending to-be-closed variables of a failed thread; false when
// the dialect has none to close.
inline bool CloseFailedThread(lua_State* thread, int* status)
{
	*status = lua_resetthread(thread);
	return true;
}

inline void SetWarningFunction(lua_State* L, void (*function)(void*, const char*, int))
{
	lua_setwarnf(L, function, nullptr);
}
}
