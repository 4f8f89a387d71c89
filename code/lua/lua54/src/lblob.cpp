/*
** Blob creation and 'lua_toblob': a string handed to 'lua_toblob' is
** copied into a new blob of at least LUA_MINBLOB bytes that replaces the
** value in that one slot; the string itself and every other reference to
** it are untouched.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cstring>

#include "lua.h"

#include "lapi.h"
#include "lblob.h"
#include "lgc.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "orbicle.h"


TString *luaS_createblob (lua_State *L, size_t len) {
  if (len < LUA_MINBLOB)
    len = LUA_MINBLOB;
  if (l_unlikely(len >= (MAX_SIZE - sizeof(TString)) / sizeof(char)))
    luaM_toobig(L);
  GCObject *o = luaC_newobj(L, LUA_VBLOBSTR, sizelstring(len));
  TString *ts = gco2ts(o);
  ts->hash = G(L)->seed;
  ts->extra = 0;
  ts->u.lnglen = len;
  std::memset(getstr(ts), 0, len + 1);
  return ts;
}


LUA_API char *lua_toblob (lua_State *L, int idx, size_t *len) {
  lua_lock(L);
  TValue *o = luaA_index2value(L, idx);
  if (!ttisstring(o)) {
    if (len != NULL) *len = 0;
    lua_unlock(L);
    return NULL;
  }
  if (!ttisblob(o)) {
    TString *s = tsvalue(o);
    size_t slen = tsslen(s);
    TString *blob = luaS_createblob(L, slen);
    std::memcpy(getstr(blob), getstr(s), slen);
    setsvalue(L, o, blob);
    luaC_checkGC(L);
    o = luaA_index2value(L, idx);  /* the collector may move the stack */
  }
  TString *b = tsvalue(o);
  if (len != NULL) *len = b->u.lnglen;
  lua_unlock(L);
  return getstr(b);
}
