/*
** The vector, quaternion and matrix functions of the base and math
** libraries.
*/

#ifndef lbasevec_h
#define lbasevec_h

#include "lua.h"

/* register into the table on top of the stack: the constructors, and
   dot, cross, inv, norm and slerp */
LUAI_FUNC void luaB_setvectorfuncs (lua_State *L);
LUAI_FUNC void luaB_setvectorops (lua_State *L);

/* math.clamp of numbers and vectors */
LUAI_FUNC int luaB_vecclamp (lua_State *L);

#endif
