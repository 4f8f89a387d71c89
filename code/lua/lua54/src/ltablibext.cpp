/*
** The table library's additions: 'type' (which parts of a table are
** allocated), 'create'/'new' (presized tables), 'wipe'/'clear' (remove
** every value, keep the allocation) and 'clone' (a shallow copy of both
** parts as they are laid out).
*/

#define LUA_CORE

#include "lprefix.h"

#include "lua.h"
#include "lauxlib.h"

#include "lapi.h"
#include "lgc.h"
#include "lobject.h"
#include "lstate.h"
#include "ltable.h"
#include "ltablibext.h"


namespace {

Table *tableat (lua_State *L, int idx) {
  return hvalue(luaA_index2value(L, idx));
}


int tabletype (lua_State *L) {
  luaL_checkany(L, 1);
  if (!lua_istable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  Table *t = tableat(L, 1);
  bool array = luaH_realasize(t) != 0;
  bool hash = !isdummy(t);
  lua_pushstring(L, array ? (hash ? "mixed" : "array") : (hash ? "hash" : "empty"));
  return 1;
}


int create (lua_State *L) {
  lua_Integer narray = luaL_checkinteger(L, 1);
  lua_Integer nrec = luaL_checkinteger(L, 2);
  luaL_argcheck(L, l_castS2U(narray) <= 0x7FFFFFFEu, 1, "invalid narray size");
  luaL_argcheck(L, l_castS2U(nrec) <= 0x7FFFFFFEu, 2, "invalid nrec size");
  lua_createtable(L, static_cast<int>(narray), static_cast<int>(nrec));
  return 1;
}


int wipe (lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  Table *t = tableat(L, 1);
  unsigned int asize = luaH_realasize(t);
  for (unsigned int i = 0; i < asize; i++)
    setempty(&t->array[i]);
  if (!isdummy(t)) {
    int size = sizenode(t);
    for (int i = 0; i < size; i++)
      setempty(gval(gnode(t, i)));
  }
  lua_settop(L, 1);
  return 1;
}


int clone (lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  if (lua_gettop(L) < 2)
    lua_newtable(L);
  else
    luaL_checktype(L, 2, LUA_TTABLE);
  lua_settop(L, 2);
  luaH_clone(L, tableat(L, 1), tableat(L, 2));
  return 1;
}

}  // namespace


LUAI_DDEF const luaL_Reg luaT_dialectfuncs[] = {
  {"type", tabletype},
  {"create", create},
  {"new", create},
  {"wipe", wipe},
  {"clear", wipe},
  {"clone", clone},
  {NULL, NULL}
};
