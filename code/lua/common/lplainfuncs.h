/*
** Lua's own library functions, whose frames an error or a yield may leave
** by a long jump: they hold no objects with destructors. Every other C
** function (a host's native) is left by a C++ exception, which runs the
** destructors of its objects.
*/

#ifndef lplainfuncs_h
#define lplainfuncs_h

#include "lauxlib.h"

/* marks every function of 'l' (up to the entry without a name) */
LUAI_FUNC void luaE_markplain (const luaL_Reg *l);

LUAI_FUNC int luaE_isplain (lua_CFunction f);

#endif
