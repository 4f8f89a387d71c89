/*
** The base library's vector, quaternion and matrix globals.
*/

#ifndef lbasevec_h
#define lbasevec_h

#include "lua.h"

/* registers the constructors into the table on top of the stack */
LUAI_FUNC void luaB_setvectorfuncs (lua_State *L);

#endif
