/*
** The math library's added functions and constants.
*/

#ifndef lmathext_h
#define lmathext_h

#include "lauxlib.h"

LUAI_DDEC(const luaL_Reg luaM_dialectfuncs[];)

/* eps and feps into the table on top of the stack */
LUAI_FUNC void luaM_setconstants (lua_State *L);

#endif
