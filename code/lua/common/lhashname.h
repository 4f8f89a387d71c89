/*
** The name hash of backtick literals and 'joaat': the native registry's
** one-at-a-time hash, read as a signed 32-bit number.
*/

#ifndef lhashname_h
#define lhashname_h

#include <stddef.h>

#include "lua.h"

/* ASCII upper case is folded to lower unless 'exact' */
LUAI_FUNC lua_Integer luaO_hashname (const char *s, size_t len, int exact);

#endif
