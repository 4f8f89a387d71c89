/*
** The table library's added functions.
*/

#ifndef ltablibext_h
#define ltablibext_h

#include "lauxlib.h"

LUAI_DDEC(const luaL_Reg luaT_dialectfuncs[];)

#endif
