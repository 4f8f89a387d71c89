/*
** Matrices as scripts see them: a shared, mutable sequence of column
** vectors. Reading a column copies it out as a vector; storing replaces,
** appends (as column C + 1, up to 4) or drops (nil into the last column)
** a column. Equality compares shapes and live elements. The row count
** only changes through a constructor that writes into a matrix.
*/

#define LUA_CORE

#include "lprefix.h"

#include "lua.h"

#include "ldebug.h"
#include "lgc.h"
#include "lobject.h"
#include "lstate.h"
#include "ltm.h"
#include "lvector.h"
#include "lvm.h"
#include "orbicle.h"
#include "vecglm.hpp"


Matrix *luaMat_new (lua_State *L) {
  GCObject *o = luaC_newobj(L, LUA_VMATRIX, sizeof(Matrix));
  Matrix *m = gco2mat(o);
  for (int i = 0; i < 16; i++)
    m->m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  m->columns = 4;
  m->rows = 4;
  return m;
}


int mat_tryget (const TValue *m, const TValue *key, TValue *res) {
  lua_Integer k;
  if (luaV_veckeyindex(key, &k))
    return luaV_matfastint(m, k, res);
  return 0;
}


void mat_getindex (lua_State *L, const TValue *m, TValue *key, StkId res) {
  luaV_finishget(L, m, key, res, NULL);
}


void mat_geti (lua_State *L, const TValue *m, lua_Integer i, StkId res) {
  TValue key;
  if (luaV_matfastint(m, i, s2v(res)))
    return;
  setivalue(&key, i);
  luaV_finishget(L, m, &key, res, NULL);
}


int mat_rawgeti (const TValue *m, lua_Integer i, TValue *res) {
  if (!luaV_matfastint(m, i, res))
    setnilvalue(res);
  return ttypetag(res);
}


/* writes a vector of the matrix's row count into column k (from 1) */
static void setcolumn (Matrix *m, int k, const TValue *v) {
  float *c = m->m + vecglm::columnoffset(m->rows, k - 1);
  const float *f = vvalue(v);
  if (ttisquat(v)) {  /* stored w, x, y, z; a column takes x, y, z, w */
    c[0] = f[1]; c[1] = f[2]; c[2] = f[3]; c[3] = f[0];
  }
  else {
    for (int i = 0; i < m->rows; i++)
      c[i] = f[i];
  }
}


static int storefailed (lua_State *L, const TValue *m, const char *msg,
                        int raise) {
  if (raise) {
    if (msg == NULL)
      luaG_typeerror(L, m, "index");
    luaG_runerror(L, "%s", msg);
  }
  return 0;
}


int mat_setindex (lua_State *L, const TValue *m, const TValue *key,
                  const TValue *val, int raise) {
  lua_Integer k;
  if (!luaV_veckeyindex(key, &k))
    return storefailed(L, m, NULL, raise);
  Matrix *mat = matvalue(m);
  int columns = mat->columns;
  if (ttisvector(val)) {
    int append = (k == columns + 1 && k <= 4);
    if (vecdim(val) == mat->rows && k >= 1 && (k <= columns || append)) {
      setcolumn(mat, cast_int(k), val);
      if (append)
        mat->columns = columns + 1;
      return 1;
    }
    return storefailed(L, m, "invalid matrix dimension", raise);
  }
  if (ttisnil(val)) {
    if (k == columns && columns > 2) {
      mat->columns = columns - 1;
      return 1;
    }
    return storefailed(L, m, "matrix must have at least two columns", raise);
  }
  return storefailed(L, m, "attempt to set a matrix value with an incorrect index",
                     raise);
}


int mat_rawequal (const Matrix *a, const Matrix *b) {
  if (a->columns != b->columns || a->rows != b->rows)
    return 0;
  for (int k = 0; k < a->columns; k++) {
    const float *x = a->m + vecglm::columnoffset(a->rows, k);
    const float *y = b->m + vecglm::columnoffset(b->rows, k);
    for (int r = 0; r < a->rows; r++)
      if (!(x[r] == y[r]))
        return 0;
  }
  return 1;
}


int mat_equal (lua_State *L, const TValue *a, const TValue *b) {
  if (mat_rawequal(matvalue(a), matvalue(b)))
    return 1;
  if (L == NULL)
    return 0;
  const TValue *tm = fasttm(L, G(L)->mt[LUA_TMATRIX], TM_EQ);
  if (tm == NULL)
    return 0;
  luaT_callTMres(L, tm, a, b, L->top);
  return !l_isfalse(s2v(L->top));
}


int luaV_matcall (lua_State *L) {
  return lua_pushmatcols(L, 1);
}
