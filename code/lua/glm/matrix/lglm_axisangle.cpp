/*
** Axis-angle conversions and the interpolation of rigid transforms, the
** matrices built from vectors as columns or rows, and the adjugate.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include <glm/gtx/matrix_interpolation.hpp>
#include <glm/gtx/matrix_major_storage.hpp>
#include <glm/gtc/constants.hpp>

#include "lua.h"

#include "lglm_results.hpp"
#include "lglm_values.hpp"
#include "lglm_matrix_args.hpp"
#include "module/lglm_families.hpp"


namespace {

/*
** The rotation of a 4x4 transform as an axis and an angle. Debian's GLM
** answers a quarter turn for every rotation that is not symmetric, so the
** rule is computed here: tolerance 100 * 2^-23; the identity gives
** ((1, 0, 0), 0); a half turn gives pi and an axis from the diagonal (not
** normalised); any other rotation its angle and normalised axis.
*/
void axisangle (const glm::mat4 &m, glm::vec3 &axis, float &angle) {
  constexpr float eps = 100.0f * 1.1920929e-7f;
  bool symmetric = std::fabs(m[1][0] - m[0][1]) < eps && std::fabs(m[2][0] - m[0][2]) < eps &&
                   std::fabs(m[2][1] - m[1][2]) < eps;
  if (symmetric) {
    bool identity = std::fabs(m[1][0] + m[0][1]) < eps && std::fabs(m[2][0] + m[0][2]) < eps &&
                    std::fabs(m[2][1] + m[1][2]) < eps &&
                    std::fabs(m[0][0] + m[1][1] + m[2][2] - 3.0f) < eps;
    if (identity) {
      angle = 0.0f;
      axis = glm::vec3(1.0f, 0.0f, 0.0f);
      return;
    }
    angle = glm::pi<float>();
    float xx = (m[0][0] + 1.0f) * 0.5f;
    float yy = (m[1][1] + 1.0f) * 0.5f;
    float zz = (m[2][2] + 1.0f) * 0.5f;
    float xy = (m[1][0] + m[0][1]) * 0.25f;
    float xz = (m[2][0] + m[0][2]) * 0.25f;
    float yz = (m[2][1] + m[1][2]) * 0.25f;
    if (xx > yy && xx > zz) {
      if (xx < eps)
        axis = glm::vec3(0.0f, 0.7071f, 0.7071f);
      else {
        axis.x = std::sqrt(xx);
        axis.y = xy / axis.x;
        axis.z = xz / axis.x;
      }
    }
    else if (yy > zz) {
      if (yy < eps)
        axis = glm::vec3(0.7071f, 0.0f, 0.7071f);
      else {
        axis.y = std::sqrt(yy);
        axis.x = xy / axis.y;
        axis.z = yz / axis.y;
      }
    }
    else if (zz < eps)
      axis = glm::vec3(0.7071f, 0.7071f, 0.0f);
    else {
      axis.z = std::sqrt(zz);
      axis.x = xz / axis.z;
      axis.y = yz / axis.z;
    }
    return;
  }
  float cosine = (m[0][0] + m[1][1] + m[2][2] - 1.0f) * 0.5f;
  angle = std::acos(glm::clamp(cosine, -1.0f, 1.0f));
  glm::vec3 a(m[1][2] - m[2][1], m[2][0] - m[0][2], m[0][1] - m[1][0]);
  axis = a * (1.0f / std::sqrt(glm::dot(a, a)));
}

/* GLM's interpolation of two rigid transforms, on the rule above */
glm::mat4 interpolation (const glm::mat4 &m1, const glm::mat4 &m2, float delta) {
  glm::mat4 rotation = glm::extractMatrixRotation(m1);
  glm::vec3 axis;
  float angle;
  axisangle(m2 * glm::transpose(rotation), axis, angle);
  glm::mat4 out = glm::axisAngleMatrix(axis, angle * delta) * rotation;
  for (int i = 0; i < 3; i++)
    out[3][i] = m1[3][i] + delta * (m2[3][i] - m1[3][i]);
  return out;
}

/*
** The adjugate, the transpose of the cofactors: element [j][i] is
** (-1)^(i+j) times the minor without row j and column i. Debian's GLM
** returns the cofactors themselves for 2x2 and wrong values for 4x4.
*/
template <int N>
vecglm::Mat<N, N> adjugateof (const vecglm::Mat<N, N> &m) {
  vecglm::Mat<N, N> adj;
  for (int j = 0; j < N; j++)
    for (int i = 0; i < N; i++) {
      float minor;
      if constexpr (N == 2)
        minor = m[1 - i][1 - j];
      else {
        vecglm::Mat<N - 1, N - 1> sub;
        for (int c = 0, sc = 0; c < N; c++) {
          if (c == i)
            continue;
          for (int r = 0, sr = 0; r < N; r++) {
            if (r == j)
              continue;
            sub[sc][sr++] = m[c][r];
          }
          sc++;
        }
        minor = glm::determinant(sub);
      }
      adj[j][i] = ((i + j) % 2 == 0) ? minor : -minor;
    }
  return adj;
}

int axisAngleMatrix (lua_State *L) {
  gLuaBase base(L);
  gVec<3> axis = glm_checkvec<3>(L, 1);
  float angle = glm_readfloat(L, 2);
  base.idx = 3;
  return PushMat<4, 4>(base, glm::axisAngleMatrix(axis, angle));
}

int extractMatrixRotation (lua_State *L) {
  gLuaBase base(L);
  glm::mat4 m = glm_checkshape<4, 4>(L, 1);
  base.idx = 2;
  return PushMat<4, 4>(base, glm::extractMatrixRotation(m));
}

int interpolate (lua_State *L) {
  gLuaBase base(L);
  glm::mat4 m1 = glm_checkshape<4, 4>(L, 1);
  glm::mat4 m2 = glm_checkshape<4, 4>(L, 2);
  float delta = glm_readfloat(L, 3);
  base.idx = 4;
  return PushMat<4, 4>(base, interpolation(m1, m2, delta));
}

int axisAngle (lua_State *L) {
  glm::mat4 m = glm_checkshape<4, 4>(L, 1);
  glm::vec3 axis;
  float angle;
  axisangle(m, axis, angle);
  glm_pushvec<3>(L, axis);
  lua_pushnumber(L, angle);
  return 2;
}

/* column-major keeps the vectors (or the matrix); row-major transposes */
template <int N, bool Rows>
vecglm::Mat<N, N> major (const vecglm::Mat<N, N> &m) {
  if constexpr (Rows)
    return glm::transpose(m);
  else
    return m;
}

/* N vectors of size N at 1 to N, output N + 1; else an N x N matrix */
template <int N, bool Rows>
int sizedmajor (lua_State *L) {
  gLuaBase base(L);
  if (ttypetag(gLuaBase::Arg(L, 1)) == glm_vectag(N)) {
    vecglm::Mat<N, N> m;
    for (int i = 0; i < N; i++)
      m[i] = glm_checkvec<N>(L, i + 1);
    base.idx = N + 1;
    return PushMat<N, N>(base, major<N, Rows>(m));
  }
  vecglm::Mat<N, N> m = glm_checkshape<N, N>(L, 1);
  base.idx = 2;
  return PushMat<N, N>(base, major<N, Rows>(m));
}

/* the size from argument 1: a vector's dimension or a square matrix's */
template <bool Rows>
int anymajor (lua_State *L) {
  const TValue *a = gLuaBase::Arg(L, 1);
  int n = 0;
  if (ttisvector(a) && !ttisquat(a))
    n = vecdim(a);
  else if (ttismatrix(a) && matvalue(a)->columns == matvalue(a)->rows)
    n = matvalue(a)->columns;
  else
    gLuaBase::TypeError(L, 1, glmlabel::vector_or_matrix);
  return glm_withdim(n, [&](auto N) { return sizedmajor<N, Rows>(L); });
}

int adjugate (lua_State *L) {
  gLuaBase base(L);
  const Matrix *m = glm_checksquare(L, 1, glmlabel::symmetric_matrix);
  base.idx = 2;
  return glm_withdim(m->columns, [&](auto N) {
    return PushMat<N, N>(base, adjugateof<N>(vecglm::load<N, N>(m->m)));
  });
}

constexpr gLuaRow rows[] = {
  {"axisAngle", axisAngle},
  {"axisAngleMatrix", axisAngleMatrix},
  {"extractMatrixRotation", extractMatrixRotation},
  {"interpolate", interpolate},
  {"colMajor2", sizedmajor<2, false>},
  {"colMajor3", sizedmajor<3, false>},
  {"colMajor4", sizedmajor<4, false>},
  {"rowMajor2", sizedmajor<2, true>},
  {"rowMajor3", sizedmajor<3, true>},
  {"rowMajor4", sizedmajor<4, true>},
  {"colMajor", anymajor<false>},
  {"rowMajor", anymajor<true>},
  {"adjugate", adjugate},
};

}  // namespace

const gLuaRows glm_axisangle_rows{rows};
