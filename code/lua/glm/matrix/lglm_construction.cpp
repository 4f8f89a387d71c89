/*
** Diagonal matrices, plane projections, shears and scale-bias matrices,
** and the structure tests: identity, orthogonality and scale.
*/

#define LUA_CORE

#include "lprefix.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/transform2.hpp>

#include "lua.h"

#include "lglm_results.hpp"
#include "lglm_values.hpp"
#include "lglm_matrix_args.hpp"
#include "module/lglm_families.hpp"


namespace {

/* the vector of the smaller dimension on the main diagonal */
template <int C, int R>
int diagonal (lua_State *L) {
  // A matrix of 3 columns and 2 rows has two diagonal elements, so it takes a vec2.
  constexpr int N = C < R ? C : R;
  gLuaBase base(L);
  gVec<N> v = glm_checkvec<N>(L, 1);
  // Everything off the diagonal must start at zero, since the loop writes only N elements.
  vecglm::Mat<C, R> m(0.0f);
  for (int i = 0; i < N; i++)
    m[i][i] = v[i];
  base.idx = 2;
  return PushMat<C, R>(base, m);
}

// F is a template argument, so each projection becomes a plain Lua function of its own. GLM builds
// these projections from products of the normal's components without normalising it, so the caller
// has to pass a unit normal.
template <int N, vecglm::Mat<N, N> (*F)(const vecglm::Mat<N, N> &, const glm::vec3 &)>
int planeprojection (lua_State *L) {
  gLuaBase base(L);
  vecglm::Mat<N, N> m = glm_checkshape<N, N>(L, 1);
  gVec<3> normal = glm_checkvec<3>(L, 2);
  base.idx = 3;
  return PushMat<N, N>(base, F(m, normal));
}

// The output slot is the argument after the last operand: 3 here with one shear factor, 4 in
// shear3d with two.
template <glm::mat3 (*F)(const glm::mat3 &, float)>
int shear2d (lua_State *L) {
  gLuaBase base(L);
  glm::mat3 m = glm_checkshape<3, 3>(L, 1);
  float s = glm_readfloat(L, 2);
  base.idx = 3;
  return PushMat<3, 3>(base, F(m, s));
}

template <glm::mat4 (*F)(const glm::mat4 &, float, float)>
int shear3d (lua_State *L) {
  gLuaBase base(L);
  glm::mat4 m = glm_checkshape<4, 4>(L, 1);
  float s = glm_readfloat(L, 2);
  float t = glm_readfloat(L, 3);
  base.idx = 4;
  return PushMat<4, 4>(base, F(m, s, t));
}

/* GLM's scaleBias leaves the elements it does not set uninitialised */
glm::mat4 scalebias (float scale, float bias) {
  // This constructor puts scale on the whole diagonal, including the last element, which the next
  // line resets to 1 along with the bias. With scale 0.5 and bias 0.5, a coordinate of -1 becomes
  // 0 and 1 stays 1.
  glm::mat4 s(scale);
  s[3] = glm::vec4(bias, bias, bias, 1.0f);
  return s;
}

int scaleBias (lua_State *L) {
  gLuaBase base(L);
  const TValue *a = gLuaBase::Arg(L, 1);
  // A leading 4x4 matrix shifts the numbers and the output slot by one; without it the numbers
  // begin at argument 1.
  if (ttismatrix(a) && matvalue(a)->columns == 4 && matvalue(a)->rows == 4) {
    glm::mat4 m = vecglm::load<4, 4>(matvalue(a)->m);
    float scale = glm_readfloat(L, 2);
    float bias = glm_readfloat(L, 3);
    base.idx = 4;
    // With the matrix on the left, the scale and bias act on a column vector before m does.
    return PushMat<4, 4>(base, m * scalebias(scale, bias));
  }
  float scale = glm_readfloat(L, 1);
  float bias = glm_readfloat(L, 2);
  base.idx = 3;
  return PushMat<4, 4>(base, scalebias(scale, bias));
}

int isIdentity (lua_State *L) {
  const Matrix *m = glm_checkmatrix(L, 1, glmlabel::matrix);
  float eps = glm_readepsilon(L, 2);
  bool identity = true;
  for (int c = 0; c < m->columns; c++)
    for (int r = 0; r < m->rows; r++) {
      float d = c == r ? 1.0f : 0.0f;
      // Elements are found through columnoffset because the distance between columns need not
      // equal the row count. A NaN element fails the comparison, so the answer is then false; an
      // eps of 0 still accepts exact values.
      identity = identity && eps >= std::fabs(m->m[vecglm::columnoffset(m->rows, c) + r] - d);
    }
  lua_pushboolean(L, identity);
  return 1;
}

/* |a.b| <= max(1, |a|) * max(1, |b|) * eps, over the first n components */
bool orthogonal (const float *a, const float *b, int stride, int n, float eps) {
  float dot = 0.0f, aa = 0.0f, bb = 0.0f;
  for (int i = 0; i < n; i++) {
    dot += a[i * stride] * b[i * stride];
    aa += a[i * stride] * a[i * stride];
    bb += b[i * stride] * b[i * stride];
  }
  float la = std::sqrt(aa), lb = std::sqrt(bb);
  // The bound grows with vectors longer than 1 but never drops below eps: for lengths 5 and 0.5 it
  // is 5 eps.
  return std::fabs(dot) <= (1.0f < la ? la : 1.0f) * (1.0f < lb ? lb : 1.0f) * eps;
}

int isOrthogonal (lua_State *L) {
  const Matrix *m = glm_checkmatrix(L, 1, glmlabel::matrix);
  float eps = glm_readepsilon(L, 2);
  auto column = [&](int c) { return m->m + vecglm::columnoffset(m->rows, c); };
  // The offset of column 1 is the step between neighbouring elements of one row.
  int stride = vecglm::columnoffset(m->rows, 1);
  bool result = true;
  // Only the angles between columns are tested, not their lengths, so a diagonal matrix of 2, 3
  // and 4 passes.
  for (int i = 0; result && i < m->columns - 1; i++)
    for (int j = i + 1; result && j < m->columns; j++)
      result = orthogonal(column(i), column(j), 1, m->rows, eps);
  // The row test covers the leading k x k block, so rows or columns beyond the smaller dimension
  // take no part in it.
  int k = std::min(m->columns, m->rows);
  for (int i = 0; result && i < k - 1; i++)
    for (int j = i + 1; result && j < k; j++)
      result = orthogonal(m->m + i, m->m + j, stride, k, eps);
  lua_pushboolean(L, result);
  return 1;
}

/* the lengths of the first three columns' x, y and z */
gVec<3> columnscales (lua_State *L) {
  // Each column is the image of a unit axis, so its length is the scale along that axis; being a
  // length, it loses the sign of a mirroring.
  glm::mat3 r = glm_checkrotationblock(L, 1);
  return gVec<3>(glm::length(r[0]), glm::length(r[1]), glm::length(r[2]));
}

int extractScale (lua_State *L) { return glm_pushvec<3>(L, columnscales(L)); }

int hasUniformScale (lua_State *L) {
  gVec<3> s = columnscales(L);
  float eps = glm_readepsilon(L, 2);
  // Both y and z are compared with x alone, so they may differ from each other by almost 2 eps.
  // The comparison is strict, unlike the one in isIdentity: an eps of 0 gives false even for equal
  // lengths.
  lua_pushboolean(L, eps > std::fabs(s.x - s.y) && eps > std::fabs(s.x - s.z));
  return 1;
}

// Each template instance is an ordinary function with its shape or GLM function built in, so the
// table needs no extra data per row.
constexpr gLuaRow rows[] = {
  {"diagonal2x2", diagonal<2, 3>},
  {"diagonal2x3", diagonal<2, 3>},
  {"diagonal2x4", diagonal<2, 4>},
  {"diagonal3x2", diagonal<3, 2>},
  {"diagonal3x3", diagonal<3, 3>},
  {"diagonal3x4", diagonal<3, 4>},
  {"diagonal4x2", diagonal<4, 2>},
  {"diagonal4x3", diagonal<4, 3>},
  {"diagonal4x4", diagonal<4, 4>},
  {"isIdentity", isIdentity},
  {"isOrthogonal", isOrthogonal},
  {"extractScale", extractScale},
  {"hasUniformScale", hasUniformScale},
  {"proj2D", planeprojection<3, glm::proj2D<float, glm::defaultp>>},
  {"proj3D", planeprojection<4, glm::proj3D<float, glm::defaultp>>},
  {"scaleBias", scaleBias},
  {"shearX2D", shear2d<glm::shearX2D<float, glm::defaultp>>},
  {"shearX3D", shear3d<glm::shearX3D<float, glm::defaultp>>},
  {"shearY2D", shear2d<glm::shearY2D<float, glm::defaultp>>},
  {"shearY3D", shear3d<glm::shearY3D<float, glm::defaultp>>},
  {"shearZ3D", shear3d<glm::shearZ3D<float, glm::defaultp>>},
  {"shearX", shear2d<glm::shearY2D<float, glm::defaultp>>},
  {"shearY", shear2d<glm::shearX2D<float, glm::defaultp>>},
};

}  // namespace

const gLuaRows glm_construction_rows{rows};
