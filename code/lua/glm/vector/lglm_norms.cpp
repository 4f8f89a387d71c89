/*
** Norms, squared measures and orthonormalisation: GLM's distance2,
** length2, the L1, L2, maximum and Lx norms of a vector3 or of the
** difference of two, triangleNormal, normalizeDot (exact and fast), and
** Gram-Schmidt of two vectors, of a 3x3 matrix's columns and of two or
** three vectors at once.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>
#include <cstdint>

#include <glm/gtx/norm.hpp>
#include <glm/gtx/normal.hpp>
#include <glm/gtx/normalize_dot.hpp>
#include <glm/gtx/orthonormalize.hpp>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_matrix_args.hpp"
#include "lglm_results.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

struct Distance2 { template <typename T> static auto apply (const T &a, const T &b) { return glm::distance2(a, b); } };
struct Length2 { template <typename T> static auto apply (const T &x) { return glm::length2(x); } };

/* (x · y) / √((x · x)(y · y)); numbers in double, the exact inverse square root */
struct NormalizeDot {
  static double apply (double x, double y) { return (x * y) / std::sqrt(x * x * y * y); }
  template <int N> static float apply (const gVec<N> &x, const gVec<N> &y) { return glm::normalizeDot(x, y); }
};
struct FastNormalizeDot {
  static double apply (double x, double y) { return NormalizeDot::apply(x, y); }
  template <int N> static float apply (const gVec<N> &x, const gVec<N> &y) { return glm::fastNormalizeDot(x, y); }
};

/* d = b - a with argument 2 given, else a: then F(d) */
template <float (*F)(const glm::vec3 &)>
int norm (lua_State *L) {
  glm::vec3 d = glm_checkvec<3>(L, 1);
  if (glm_present(L, 2))
    d = glm::vec3(glm_checkvec<3>(L, 2)) - d;
  lua_pushnumber(L, F(d));
  return 1;
}

float l1 (const glm::vec3 &d) { return glm::l1Norm(d); }
float l2 (const glm::vec3 &d) { return glm::l2Norm(d); }
float lmax (const glm::vec3 &d) { return glm::lMaxNorm(d); }

/* two vectors and a depth when argument 2 is a vector3, else one vector
   and its depth at argument 2 */
int lxNorm (lua_State *L) {
  glm::vec3 x = glm_checkvec<3>(L, 1);
  std::uint32_t depth;
  if (ttypetag(gLuaBase::Arg(L, 2)) == LUA_VVECTOR3) {
    glm::vec3 y = glm_tovec<3>(gLuaBase::Arg(L, 2));
    gLuaBase::ReadUInt(L, 3, depth);
    lua_pushnumber(L, glm::lxNorm(x, y, depth));
  }
  else {
    gLuaBase::ReadUInt(L, 2, depth);
    lua_pushnumber(L, glm::lxNorm(x, depth));
  }
  return 1;
}

int triangleNormal (lua_State *L) {
  glm::vec3 p1 = glm_checkvec<3>(L, 1), p2 = glm_checkvec<3>(L, 2), p3 = glm_checkvec<3>(L, 3);
  return glm_pushvec<3>(L, glm::triangleNormal(p1, p2, p3));
}

/* a vector3 against a unit vector3, or a 3x3 matrix's columns; the matrix
   result goes into a matrix at argument 2 only */
int orthonormalize (lua_State *L) {
  const TValue *o = gLuaBase::Arg(L, 1);
  if (ttypetag(o) == LUA_VVECTOR3)
    return glm_pushvec<3>(L, glm::orthonormalize(glm::vec3(glm_tovec<3>(o)), glm::vec3(glm_checkvec<3>(L, 2))));
  if (!ttismatrix(o) || matvalue(o)->columns != 3 || matvalue(o)->rows != 3)
    gLuaBase::TypeError(L, 1, glmlabel::vector3_or_matrix3);
  glm::mat3 r = glm::orthonormalize(vecglm::load<3, 3>(matvalue(o)->m));
  gLuaBase base(L);
  base.idx = 2;
  return PushMat<3, 3>(base, r);
}

/* Gram-Schmidt of a, b and, when argument 3 is a vector3, c */
int orthonormalize3 (lua_State *L) {
  glm::vec3 a = glm_checkvec<3>(L, 1), b = glm_checkvec<3>(L, 2);
  bool three = ttypetag(gLuaBase::Arg(L, 3)) == LUA_VVECTOR3;  /* read before the results cover it */
  glm::vec3 c = three ? glm::vec3(glm_tovec<3>(gLuaBase::Arg(L, 3))) : glm::vec3(0.0f);
  glm::vec3 n = glm::normalize(a);
  glm::vec3 t = glm::normalize(b - n * glm::dot(n, b));
  glm_pushvec<3>(L, n);
  glm_pushvec<3>(L, t);
  if (!three)
    return 2;
  return 2 + glm_pushvec<3>(L, glm::normalize(c - (n * glm::dot(n, c) + t * glm::dot(t, c))));
}

constexpr gLuaRow rows[] = {
  {"distance2", glm_overloaded<Distance2, 2>},
  {"l1Norm", norm<l1>},
  {"l2Norm", norm<l2>},
  {"length2", glm_overloaded<Length2>},
  {"lxNorm", lxNorm},
  {"lMaxNorm", norm<lmax>},
  {"sqrLength", glm_overloaded<Length2>},
  {"sqrMagnitude", glm_overloaded<Length2>},
  {"lengthSquared", glm_overloaded<Length2>},
  {"length_squared", glm_overloaded<Length2>},
  {"distanceSquared", glm_overloaded<Distance2, 2>},
  {"distance_squared_to", glm_overloaded<Distance2, 2>},
  {"triangleNormal", triangleNormal},
  {"fastNormalizeDot", glm_overloaded<FastNormalizeDot, 2>},
  {"normalizeDot", glm_overloaded<NormalizeDot, 2>},
  {"orthonormalize", orthonormalize},
  {"orthonormalize3", orthonormalize3},
};

}  // namespace

const gLuaRows glm_norm_rows{rows};
