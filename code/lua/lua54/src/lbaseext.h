/*
** The base library's added functions joaat, defer and scrub.
*/

#ifndef lbaseext_h
#define lbaseext_h

#include "lauxlib.h"

LUAI_DDEC(const luaL_Reg luaB_dialectfuncs[];)

#endif
