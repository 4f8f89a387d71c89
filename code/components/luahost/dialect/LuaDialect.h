#pragma once

// What the Lua runtime's sources (code/components/luahost54/src) need of
// the Lua dialect they are built against: here the legacy 5.3 dialect,
// whose vectors are four base kinds of their own (vector2, vector3,
// vector4, quat), with no warnings and no to-be-closed variables.

#include "lauxlib.h"
#include "lua.h"

namespace ky::dialect
{
// Resources without a "lua54" manifest entry run here.
constexpr bool kRunsLua54Resources = false;

// No warning function: EmitWarning answers "not implemented" and the host
// prints the warning itself.
constexpr bool kHasWarnings = false;

// require 'glm': the legacy runtime has no math module.
inline bool RequireMathModule(lua_State*)
{
	return false;
}

// No typed natives: every native is looked up as a stub file, whatever
// the manifest asks for.
inline lua_CFunction FindTypedNative(const char*)
{
	return nullptr;
}

inline void* NewUserdata(lua_State* L, size_t size)
{
	return lua_newuserdata(L, size);
}

// Strings and the values that convert to text in place: numbers, vectors.
inline bool IsTextType(int type)
{
	return type == LUA_TSTRING || type == LUA_TNUMBER || (type >= LUA_TVECTOR2 && type <= LUA_TQUAT);
}

// The argument slots a vector fills for a native, one float per slot (a
// quaternion x, y, z, w: its stored order, the scalar last); returns their
// count, 0 when the value is no vector.
inline int VectorSlots(lua_State* L, int index, float slots[4])
{
	switch (lua_type(L, index))
	{
		case LUA_TVECTOR2:
			luaL_checkvector2(L, index, &slots[0], &slots[1]);
			return 2;
		case LUA_TVECTOR3:
			luaL_checkvector3(L, index, &slots[0], &slots[1], &slots[2]);
			return 3;
		case LUA_TVECTOR4:
			luaL_checkvector4(L, index, &slots[0], &slots[1], &slots[2], &slots[3]);
			return 4;
		case LUA_TQUAT:
			luaL_checkquat(L, index, &slots[3], &slots[0], &slots[1], &slots[2]);
			return 4;
		default:
			return 0;
	}
}

inline void PushVector3(lua_State* L, float x, float y, float z)
{
	lua_pushvector3(L, x, y, z);
}

// lua_resume, with the count of values yielded or returned: the 5.3 resume
// leaves exactly those on the thread's stack.
inline int Resume(lua_State* thread, lua_State* from, int arguments, int* results)
{
	int status = lua_resume(thread, from, arguments);
	*results = (status == LUA_OK || status == LUA_YIELD) ? lua_gettop(thread) : 0;
	return status;
}

// The dialect has no to-be-closed variables: a failed thread is left as
// it is.
inline bool CloseFailedThread(lua_State*, int*)
{
	return false;
}

inline void SetWarningFunction(lua_State*, void (*)(void*, const char*, int))
{
}
}
