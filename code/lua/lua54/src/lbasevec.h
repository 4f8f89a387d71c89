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

/* the base library's constructor registered as 'name', or NULL */
LUAI_FUNC lua_CFunction luaB_vectorconstructor (const char *name);

/* math.clamp of numbers and vectors */
LUAI_FUNC int luaB_vecclamp (lua_State *L);

#endif
