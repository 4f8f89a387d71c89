/*
** The base library's additions 'joaat' (the native registry's name hash),
** 'defer' (a to-be-closed value that runs a function) and 'scrub' (only
** values that may cross to another runtime survive). 'each' lives beside
** 'next' in the base library itself.
*/

#define LUA_CORE

#include "lprefix.h"

#include "lua.h"
#include "lauxlib.h"

#include "lbaseext.h"
#include "lhashname.h"


namespace {

int joaat (lua_State *L) {
  switch (lua_type(L, 1)) {
    case LUA_TBOOLEAN:
      lua_pushinteger(L, lua_toboolean(L, 1));
      return 1;
    case LUA_TNUMBER: {
      lua_Integer i;
      if (lua_isinteger(L, 1))
        i = lua_tointeger(L, 1);
      else if (!lua_numbertointeger(lua_tonumber(L, 1), &i) ||
               static_cast<lua_Number>(i) != lua_tonumber(L, 1))
        i = 0;  /* a float without an integer value */
      lua_pushinteger(L, i);
      return 1;
    }
    case LUA_TSTRING: {
      size_t len;
      const char *s = lua_tolstring(L, 1, &len);
      lua_pushinteger(L, luaO_hashname(s, len, lua_toboolean(L, 2)));
      return 1;
    }
    default:
      return luaL_typeerror(L, 1, "string");
  }
}


int defer (lua_State *L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_newtable(L);  /* the value to close */
  lua_newtable(L);  /* its metatable */
  lua_pushvalue(L, 1);
  lua_setfield(L, -2, "__close");
  lua_setmetatable(L, -2);
  return 1;
}


int scrub (lua_State *L) {
  int n = lua_gettop(L);
  for (int i = 1; i <= n; i++) {
    switch (lua_type(L, i)) {
      case LUA_TLIGHTUSERDATA: case LUA_TTABLE: case LUA_TFUNCTION:
      case LUA_TUSERDATA: case LUA_TTHREAD: case LUA_TMATRIX:
        lua_pushnil(L);
        lua_replace(L, i);
        break;
      default:
        break;
    }
  }
  return n;
}

}  // namespace


const luaL_Reg luaB_dialectfuncs[] = {
  {"defer", defer},
  {"joaat", joaat},
  {"scrub", scrub},
  {NULL, NULL}
};
