/*
** How math-module functions hand matrices back and take them in. A matrix
** result goes into a matrix the script passed at the cursor's position
** (the output-matrix rule: that object takes the result's shape and data
** and is returned, nothing is allocated) or else into a new matrix. A
** matrix argument of one exact shape is read with 'mat_checkshape'.
*/

#ifndef lglm_results_hpp
#define lglm_results_hpp

#include "lua.h"
#include "lauxlib.h"

#include "lglm_base.hpp"
#include "lgc.h"
#include "lobject.h"
#include "lstate.h"
#include "orbicle.h"
#include "vecglm.hpp"


template <int C, int R>
int PushMat (gLuaBase &base, const vecglm::Mat<C, R> &m) {
  lua_State *L = base.L;
  if (base.idx <= base.Top()) {
    const TValue *o = gLuaBase::Arg(L, base.idx);
    if (ttismatrix(o)) {
      Matrix *out = matvalue(o);
      base.idx++;
      out->columns = C;
      out->rows = R;
      vecglm::store<C, R>(m, out->m);
      setobj2s(L, L->top, o);
      L->top++;
      return 1;
    }
  }
  lua_MatRecord rec;
  vecglm::store<C, R>(m, rec.m);
  rec.columns = C;
  rec.rows = R;
  return lua_pushmatrix(L, &rec);
}


template <int C, int R>
int mat_checkshape (gLuaBase &base, int pos, vecglm::Mat<C, R> &out) {
  const TValue *o = gLuaBase::Arg(base.L, pos);
  if (!ttismatrix(o) || matvalue(o)->columns != C || matvalue(o)->rows != R)
    luaL_error(base.L, "invalid matrix structure");
  out = vecglm::load<C, R>(matvalue(o)->m);
  return 1;
}

#endif
