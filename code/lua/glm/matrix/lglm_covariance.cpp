/*
** Principal components: the covariance matrix of a table of points (with
** or without a centre) and the eigen decomposition of a square matrix,
** largest eigenvalue first, with their output matrices.
*/

#define LUA_CORE

#include "lprefix.h"

#include "lua.h"
#include "lauxlib.h"

#include "geometry/lglm_eigen.hpp"
#include "lglm_labels.hpp"
#include "lglm_matrix_args.hpp"
#include "lglm_points.hpp"
#include "lglm_results.hpp"
#include "lglm_rows.hpp"
#include "lglm_values.hpp"
#include "module/lglm_families.hpp"


namespace {

// The matrix must be square, and its column count picks the dimension D at compile time through
// glm_withdim. Three results go back to Lua in this order: the count the solver reports, the
// eigenvalues as one vector, and the matrix of eigenvectors.
int findEigenvaluesSymReal (lua_State *L) {
  const Matrix *m = glm_checksquare(L, 1, glmlabel::symmetric_matrix);
  return glm_withdim(m->columns, [&](auto D) {
    glm_geometry::Mat<D> a = vecglm::load<D, D>(m->m), vectors;
    gVec<D> values;
    unsigned count = glm_geometry::eigen<D>(a, values, vectors);
    // Sorting moves values and vectors together, and happens only when the solver reports all D of
    // them. With a smaller count both stay in the solver's own order.
    if (count == D)
      glm_geometry::sorteigen<D>(values, vectors);
    lua_pushinteger(L, count);
    glm_pushvec<D>(L, values);
    gLuaBase base(L);
    base.idx = 2;
    return 2 + PushMat<D, D>(base, vectors);
  });
}

int computeCovarianceMatrix (lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // The first element alone decides the dimension. In an empty table this raw read gives nil,
  // whose tag matches none of the three vector tags, so the call ends in the type error.
  lua_rawgeti(L, 1, 1);
  int tag = ttypetag(s2v(L->top - 1));
  lua_pop(L, 1);
  if (tag != LUA_VVECTOR2 && tag != LUA_VVECTOR3 && tag != LUA_VVECTOR4)
    gLuaBase::TypeError(L, 1, "vector array");
  return glm_withdim(vecdimtag(tag), [&](auto D) {
    glmLuaArray::Iterator<D> begin(L, 1);
    auto end = glmLuaArray::Iterator<D>::end(begin);
    gLuaBase base(L);
    glm_geometry::Mat<D> m;
    // A centre counts only if its tag equals that of the first point: for an array of vec3, a vec2
    // here is not taken as a centre. The output matrix position follows from this, 3 after a
    // centre and 2 without one.
    if (ttypetag(gLuaBase::Arg(L, 2)) == tag) {
      m = glm_geometry::covariance<D, true>(begin, end, glm_tovec<D>(gLuaBase::Arg(L, 2)));
      base.idx = 3;
    }
    else {
      m = glm_geometry::covariance<D, false>(begin, end, gVec<D>(0.0f));
      base.idx = 2;
    }
    return PushMat<D, D>(base, m);
  });
}

constexpr gLuaRow rows[] = {
  {"findEigenvaluesSymReal", findEigenvaluesSymReal},
  {"computeCovarianceMatrix", computeCovarianceMatrix},
};

}  // namespace

const gLuaRows glm_covariance_rows{rows};
