/*
** The glm math module of the Lua 5.4 dialect. Opening it builds a fresh
** module table and returns it; the vector and matrix types take that
** table as their metatable when they have none yet.
*/

#ifndef lglm_h
#define lglm_h

#include "lua.h"

int luaopen_glm (lua_State *L);

#endif
