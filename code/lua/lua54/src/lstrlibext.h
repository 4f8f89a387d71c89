/*
** The string library's added functions, and the packing engine that
** 'pack'/'unpack' share with the blob functions.
*/

#ifndef lstrlibext_h
#define lstrlibext_h

#include "lauxlib.h"

LUAI_DDEC(const luaL_Reg luaS_dialectfuncs[];)

/* packs the values after the format at 'fmtarg'; pushes the bytes */
LUAI_FUNC int luaS_pack (lua_State *L, int fmtarg);

/* unpacks 'data' from offset 'pos'; pushes the values and the next
   position and returns their count; data errors name 'dataarg' */
LUAI_FUNC int luaS_unpack (lua_State *L, const char *data, size_t ld,
                           size_t pos, int fmtarg, int dataarg);

#endif
