/*
** The os library's added timing functions.
*/

#ifndef loslibext_h
#define loslibext_h

#include "lauxlib.h"

LUAI_DDEC(const luaL_Reg luaOS_dialectfuncs[];)

/* finds out, once per process, whether 'rdtscp' may use the instruction */
LUAI_FUNC void luaOS_detectcounters (void);

#endif
