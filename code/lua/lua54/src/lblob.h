/*
** Blob strings: string objects of the blob variant whose bytes scripts
** may change in place. A blob has the long-string header, is hashed by
** its address as a table key and is never equal to a string.
*/

#ifndef lblob_h
#define lblob_h

#include "lobject.h"

/* a blob of 'len' zero bytes, at least LUA_MINBLOB (plus the terminator) */
LUAI_FUNC TString *luaS_createblob (lua_State *L, size_t len);

/* the smallest blob: never within the short-string length */
#define LUA_MINBLOB	(LUAI_MAXSHORTLEN + 1)

#endif
