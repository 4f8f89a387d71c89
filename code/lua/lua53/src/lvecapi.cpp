/*
** The C interface of the vector values: pushing and checking them, and
** the loader's helper that pushes a closure for every prototype of a chunk.
*/

#define LUA_CORE

#include "lprefix.h"

#include "lua.h"
#include "lauxlib.h"

#include "lapi.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lvector.h"


namespace {

void pushvec (lua_State *L, int tag, float x, float y, float z, float w) {
  lua_lock(L);
  setvvalue(L->top, tag, x, y, z, w);
  api_incr_top(L);
  lua_unlock(L);
}

/* the components of argument 'arg', which must be of kind 'tag' */
const float *checkvec (lua_State *L, int arg, int tag) {
  if (lua_type(L, arg) != tag)
    luaL_typeerror(L, arg, lua_typename(L, tag));
  return vvalue(luaA_index2value(L, arg));
}

int pushprotos (lua_State *L, Proto *p) {
  LClosure *cl = luaF_newLclosure(L, 0);
  cl->p = p;
  setclLvalue(L, L->top, cl);
  L->top++;
  luaD_checkstack(L, 1);
  int n = 1;
  for (int i = 0; i < p->sizep; i++)
    n += pushprotos(L, p->p[i]);
  return n;
}

}  // namespace


LUA_API void lua_pushvector2 (lua_State *L, float x, float y) {
  pushvec(L, LUA_TVECTOR2, x, y, 0.0f, 0.0f);
}


LUA_API void lua_pushvector3 (lua_State *L, float x, float y, float z) {
  pushvec(L, LUA_TVECTOR3, x, y, z, 0.0f);
}


LUA_API void lua_pushvector4 (lua_State *L, float x, float y, float z, float w) {
  pushvec(L, LUA_TVECTOR4, x, y, z, w);
}


LUA_API void lua_pushquat (lua_State *L, float w, float x, float y, float z) {
  pushvec(L, LUA_TQUAT, x, y, z, w);  /* stored scalar last */
}


LUA_API int lua_pushprotos (lua_State *L, const void *proto) {
  lua_lock(L);
  luaD_checkstack(L, 1);
  int n = pushprotos(L, static_cast<Proto *>(const_cast<void *>(proto)));
  lua_unlock(L);
  return n;
}


LUALIB_API void luaL_checkvector2 (lua_State *L, int arg, float *x, float *y) {
  const float *c = checkvec(L, arg, LUA_TVECTOR2);
  *x = c[0]; *y = c[1];
}


LUALIB_API void luaL_checkvector3 (lua_State *L, int arg, float *x, float *y,
                                   float *z) {
  const float *c = checkvec(L, arg, LUA_TVECTOR3);
  *x = c[0]; *y = c[1]; *z = c[2];
}


LUALIB_API void luaL_checkvector4 (lua_State *L, int arg, float *x, float *y,
                                   float *z, float *w) {
  const float *c = checkvec(L, arg, LUA_TVECTOR4);
  *x = c[0]; *y = c[1]; *z = c[2]; *w = c[3];
}


LUALIB_API void luaL_checkquat (lua_State *L, int arg, float *w, float *x,
                                float *y, float *z) {
  const float *c = checkvec(L, arg, LUA_TQUAT);
  *w = c[3]; *x = c[0]; *y = c[1]; *z = c[2];
}
