/*
** unpack: vectors and quats spread into their components (a quat in its
** stored order w, x, y, z), matrices into their columns; every other value
** stands for itself. Each push first makes room, so any number of
** arguments is safe.
*/

#define LUA_CORE

#include "lprefix.h"

#include "lua.h"
#include "lauxlib.h"

#include "orbicle.h"
#include "values/lglm_values_rows.hpp"


int glm_unpack (lua_State *L) {
  int n = lua_gettop(L);
  int pushed = 0;
  for (int i = 1; i <= n; i++) {
    switch (lua_type(L, i)) {
      case LUA_TVECTOR: pushed += lua_pushvecfields(L, i); break;
      case LUA_TMATRIX: pushed += lua_pushmatcols(L, i); break;
      default:
        luaL_checkstack(L, 1, "unpack results");
        lua_pushvalue(L, i);
        pushed++;
        break;
    }
  }
  return pushed;
}
