#pragma once

// What the msgpack and json modules need of the Lua 5.3 dialect's values:
// its four vector kinds (vector2, vector3, vector4 and quat), each a base
// kind of its own, and no matrices. The interface is the 5.4 build's
// (code/lua/modules/dialect54).

#include "lauxlib.h"
#include "lua.h"

#include <cstddef>

namespace luamodules
{
// The components of a vector value in the order the serialised forms
// carry them (a quaternion x, y, z, w: the scalar part last), with the
// msgpack extension type of its kind (20 to 23).
struct VectorValue
{
	int extension;
	int count;
	float f[4];
};

inline bool IsVectorType(int type)
{
	return type >= LUA_TVECTOR2 && type <= LUA_TQUAT;
}

// Strings and the values that convert to text in place: numbers, vectors.
inline bool IsTextType(int type)
{
	return type == LUA_TSTRING || type == LUA_TNUMBER || IsVectorType(type);
}

inline bool IsMatrixType(int)
{
	return false;
}

// False when the value at 'index' is no vector.
inline bool ReadVector(lua_State* L, int index, VectorValue* out)
{
	out->f[0] = out->f[1] = out->f[2] = out->f[3] = 0.0f;
	switch (lua_type(L, index))
	{
		case LUA_TVECTOR2:
			luaL_checkvector2(L, index, &out->f[0], &out->f[1]);
			out->extension = 20;
			out->count = 2;
			return true;
		case LUA_TVECTOR3:
			luaL_checkvector3(L, index, &out->f[0], &out->f[1], &out->f[2]);
			out->extension = 21;
			out->count = 3;
			return true;
		case LUA_TVECTOR4:
			luaL_checkvector4(L, index, &out->f[0], &out->f[1], &out->f[2], &out->f[3]);
			out->extension = 22;
			out->count = 4;
			return true;
		case LUA_TQUAT:
			luaL_checkquat(L, index, &out->f[3], &out->f[0], &out->f[1], &out->f[2]);
			out->extension = 23;
			out->count = 4;
			return true;
		default:
			return false;
	}
}

// Pushes the vector of extension type 'extension' (20 to 23).
inline void PushVector(lua_State* L, int extension, const float* f)
{
	switch (extension)
	{
		case 20: lua_pushvector2(L, f[0], f[1]); break;
		case 21: lua_pushvector3(L, f[0], f[1], f[2]); break;
		case 22: lua_pushvector4(L, f[0], f[1], f[2], f[3]); break;
		default: lua_pushquat(L, f[3], f[0], f[1], f[2]); break;
	}
}

inline void* NewUserdata(lua_State* L, size_t size)
{
	return lua_newuserdata(L, size);
}

// Type names by lua_type, as the msgpack module's type associations take them.
constexpr const char* kTypeNames[] = {
	"nil", "boolean", "lightuserdata", "number", "vector2", "vector3", "vector4",
	"quat", "string", "table", "function", "userdata", "thread",
};
}
