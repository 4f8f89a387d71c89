/*
** One implementation of the name hash for the whole system: the native
** registry's, so that a script's `name` literal or joaat("name") is the
** hash under which the native registry knows that name.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cstdint>
#include <string_view>

#include "lhashname.h"
#include "NameHash.h"


lua_Integer luaO_hashname (const char *s, size_t len, int exact) {
  std::uint32_t h = ky::HashName(std::string_view(s, len),
                                 exact ? ky::NameCase::AsWritten : ky::NameCase::FoldAscii);
  return static_cast<std::int32_t>(h);  /* read as signed and widened */
}
