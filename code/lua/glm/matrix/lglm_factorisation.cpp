/*
** Cross-product matrices, the decomposition of a 4x4 transform, the
** column and row flips and the QR and RQ factorisations.
*/

#define LUA_CORE

#include "lprefix.h"

#include <glm/gtx/matrix_cross_product.hpp>
#include <glm/gtx/matrix_factorisation.hpp>

#include "lua.h"

#include "lglm_results.hpp"
#include "lglm_values.hpp"
#include "matrix/lglm_decompose.hpp"
#include "lglm_matrix_args.hpp"
#include "module/lglm_families.hpp"


namespace {

// F is a template argument, so each row of the table gets its own plain lua_CFunction with no
// upvalue. The vector takes position 1 and the optional output matrix position 2.
template <int N, vecglm::Mat<N, N> (*F)(const glm::vec3 &)>
int crossmatrix (lua_State *L) {
  gLuaBase base(L);
  gVec<3> x = glm_checkvec<3>(L, 1);
  base.idx = 2;
  return PushMat<N, N>(base, F(x));
}

int decompose (lua_State *L) {
  glm::mat4 m = glm_checkshape<4, 4>(L, 1);
  glm::vec3 scale, translation, skew;
  glm::vec4 perspective;
  glm::quat orientation;
  // On failure the locals above may still be unset, so the function returns a single nil and reads
  // none of them. A Lua caller can test the first result, which is otherwise the scale.
  if (!glm_decompose(m, scale, orientation, translation, skew, perspective)) {
    lua_pushnil(L);
    return 1;
  }
  glm_pushvec<3>(L, scale);
  glm_pushquat(L, orientation);
  glm_pushvec<3>(L, translation);
  glm_pushvec<3>(L, skew);
  glm_pushvec<4>(L, perspective);
  return 5;
}

// Both branches of the conditional keep the shape C x R, which lets one body serve both: fliplr
// reverses the order of the columns, flipud the order of the rows within each column.
template <bool Columns>
int flip (lua_State *L) {
  gLuaBase base(L);
  const Matrix *m = glm_checkmatrix(L, 1, glmlabel::matrix);
  base.idx = 2;
  return vecglm::withshape(m->columns, m->rows, [&](auto C, auto R) {
    vecglm::Mat<C, R> x = vecglm::load<C, R>(m->m);
    return PushMat<C, R>(base, Columns ? glm::fliplr(x) : glm::flipud(x));
  });
}

/* two square results through one cursor: Q then R, or R then Q */
template <bool QR>
int factorise (lua_State *L) {
  gLuaBase base(L);
  const Matrix *m = glm_checksquare(L, 1, glmlabel::symmetric_matrix);
  base.idx = 2;
  return glm_withdim(m->columns, [&](auto N) {
    vecglm::Mat<N, N> x = vecglm::load<N, N>(m->m), first, second;
    // GLM fills Q then R in the first call and R then Q in the second, so the results follow the
    // factor order of the product: x = QR or x = RQ.
    if constexpr (QR)
      glm::qr_decompose(x, first, second);
    else
      glm::rq_decompose(x, first, second);
    // Both pushes share one cursor, so this order decides which output matrix and which result
    // position each factor gets. The 1 in the return below accounts for this first result.
    PushMat<N, N>(base, first);
    return 1 + PushMat<N, N>(base, second);
  });
}

constexpr gLuaRow rows[] = {
  {"matrixCross3", crossmatrix<3, glm::matrixCross3<float, glm::defaultp>>},
  {"matrixCross4", crossmatrix<4, glm::matrixCross4<float, glm::defaultp>>},
  {"decompose", decompose},
  {"fliplr", flip<true>},
  {"flipud", flip<false>},
  {"qr_decompose", factorise<true>},
  {"rq_decompose", factorise<false>},
};

}  // namespace

// The extern declaration in module/lglm_families.hpp gives this const external linkage. Without
// that include it would be local to this file and the module opening could not link to it.
const gLuaRows glm_factorisation_rows{rows};
