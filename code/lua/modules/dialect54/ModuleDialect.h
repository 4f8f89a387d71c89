#pragma once

// What the msgpack and json modules need of the Lua 5.4 dialect's values:
// its vector kind (one type with four variants), its matrices, its
// userdata. The Lua 5.3 build has the same interface over that dialect's
// vector kinds (code/lua/modules/dialect53).

#include "lua.h"
#include "orbicle.h"

#include <cstddef>

namespace luamodules
{
// The components of a vector value in the order the serialised forms
// carry them, with the msgpack extension type of its kind (20 to 23).
struct VectorValue
{
	int extension;
	int count;
	float f[4];
};

inline bool IsVectorType(int type)
{
	return type == LUA_TVECTOR;
}

// Strings and the values that convert to text in place: numbers, vectors.
inline bool IsTextType(int type)
{
	return type == LUA_TSTRING || type == LUA_TNUMBER || IsVectorType(type);
}

inline bool IsMatrixType(int type)
{
	return type == LUA_TMATRIX;
}

// False when the value at 'index' is no vector.
inline bool ReadVector(lua_State* L, int index, VectorValue* out)
{
	if (lua_type(L, index) != LUA_TVECTOR)
	{
		return false;
	}
	lua_VecRecord record;
	int tag = lua_tovecrecord(L, index, 0, &record);
	out->extension = tag == LUA_VVECTOR2 ? 20 : tag == LUA_VVECTOR3 ? 21 : tag == LUA_VVECTOR4 ? 22 : 23;
	out->count = tag == LUA_VVECTOR2 ? 2 : tag == LUA_VVECTOR3 ? 3 : 4;
	for (int i = 0; i < 4; ++i)
	{
		out->f[i] = record.f[i];
	}
	return true;
}

// Pushes the vector of extension type 'extension' (20 to 23).
inline void PushVector(lua_State* L, int extension, const float* f)
{
	static const int tags[] = {LUA_VVECTOR2, LUA_VVECTOR3, LUA_VVECTOR4, LUA_VQUAT};
	lua_VecRecord record = {{f[0], f[1], f[2], f[3]}};
	lua_pushvecrecord(L, &record, tags[extension - 20]);
}

inline void* NewUserdata(lua_State* L, size_t size)
{
	return lua_newuserdatauv(L, size, 0);
}

// Type names by lua_type, as the msgpack module's type associations take them.
constexpr const char* kTypeNames[] = {
	"nil", "boolean", "lightuserdata", "number", "vector", "string",
	"table", "function", "userdata", "thread", "matrix",
};
}
