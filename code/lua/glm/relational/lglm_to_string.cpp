/*
** to_string: every number and vector argument replaced in its slot by its
** text, everything else returned as it is.
*/

#define LUA_CORE

#include "lprefix.h"

#include "lua.h"

#include "relational/lglm_relational_rows.hpp"


int glm_to_string (lua_State *L) {
  int n = lua_gettop(L);
  for (int i = 1; i <= n; i++) {
    int type = lua_type(L, i);
    if (type == LUA_TNUMBER || type == LUA_TVECTOR) {
      lua_tolstring(L, i, nullptr);  /* in place; runs a collector step */
    }
  }
  return n;
}
