/*
** Projections, perpendiculars and polar coordinates: projection onto a
** direction and a plane (numbers in double, vectors through GLM), the
** perpendicularity test, perpendicular vectors and bases around a vector3,
** and GLM's conversions between polar and Euclidean coordinates.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include <glm/gtx/perpendicular.hpp>
#include <glm/gtx/polar_coordinates.hpp>
#include <glm/gtx/projection.hpp>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

// Answers the Lua calls on projections and perpendiculars, for plain numbers as well as vectors.
// The small structs each hold one formula twice, in double for numbers and as a template for
// vectors, and the row table hands them to Lua through glm_overloaded. Functions that work on
// vector3 alone read their arguments from the Lua stack themselves and push one or two results.
// The two epsilons serve the tests in float and in double.
constexpr float kFloatEpsilon = 1.1920929e-7f;
constexpr double kDoubleEpsilon = 2.220446049250313e-16;

struct Proj {
  // For numbers the projection gives x back up to rounding: x = 3, n = 2 gives 6 / 4 * 2 = 3. Perp
  // is therefore about 0 for numbers.
  static double apply (double x, double n) { return (n * x / (n * n)) * n; }
  template <int N> static gVec<N> apply (const gVec<N> &x, const gVec<N> &n) { return glm::proj(x, n); }
};
struct Perp {
  static double apply (double x, double n) { return x - Proj::apply(x, n); }
  template <int N> static gVec<N> apply (const gVec<N> &x, const gVec<N> &n) { return glm::perp(x, n); }
};
struct ProjNorm {
  // There is no division by n·n, so n must have length 1: x = 3, n = 2 gives 12 here, where Proj
  // gives 3.
  static double apply (double x, double n) { return n * x * n; }
  template <int N> static gVec<N> apply (const gVec<N> &x, const gVec<N> &n) { return glm::dot(x, n) * n; }
};
struct IsPerpendicular {
  static bool apply (double x, double y) { double d = x * y; return d * d <= kDoubleEpsilon * (x * x) * (y * y); }
  template <int N> static bool apply (const gVec<N> &x, const gVec<N> &y) {
    float d = glm::dot(x, y);
    // Compares the squared cosine with epsilon, which needs no square root and does not depend on
    // the lengths. Against (1, 0), the vector (0.0001, 1) passes with 1e-8 and (0.001, 1) fails
    // with 1e-6. A zero vector passes, as 0 <= 0.
    return d * d <= kFloatEpsilon * glm::dot(x, x) * glm::dot(y, y);
  }
};

/* the projection, then the rest */
int projDecompose (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      auto [x, n] = glm_readdoubles<2>(L);
      double p = Proj::apply(x, n);
      lua_pushnumber(L, p);
      lua_pushnumber(L, x - p);
      return 2;
    },
    [&](auto N) {
      gVec<N> x = glm_tovec<N>(gLuaBase::Arg(L, 1)), n = glm_checkvec<N>(L, 2);
      gVec<N> p = glm::proj(x, n);
      glm_pushvec<N>(L, p);
      return 1 + glm_pushvec<N>(L, x - p);
    });
}

/* the normalised cross product of v and the hint, or the fallback where
   it vanishes; the default hint is Y, the default fallback Z */
glm::vec3 perpendicularof (lua_State *L) {
  glm::vec3 v = glm_checkvec<3>(L, 1), hint(0.0f, 1.0f, 0.0f), fallback(0.0f, 0.0f, 1.0f);
  if (glm_present(L, 2)) {
    hint = glm_checkvec<3>(L, 2);
    fallback = glm_checkvec<3>(L, 3);
  }
  // For v = (1, 0, 0) and the default hint this is (0, 0, 1); for v = (0, 5, 0) it is zero and the
  // fallback is taken.
  glm::vec3 c = glm::cross(v, hint);
  float s = glm::dot(c, c);
  // The threshold applies to the squared length, so a short v can also lead to the fallback, which
  // is returned as given, not normalised.
  return std::fabs(s) < kFloatEpsilon ? fallback : c * (1.0f / std::sqrt(s));
}

int perpendicular (lua_State *L) { return glm_pushvec<3>(L, perpendicularof(L)); }

int perpendicular2 (lua_State *L) {
  glm::vec3 v = glm_checkvec<3>(L, 1);
  glm::vec3 w = glm::cross(v, perpendicularof(L));
  return glm_pushvec<3>(L, w * (1.0f / std::sqrt(glm::dot(w, w))));
}

/* the closed-form orthonormal basis around a unit vector */
int perpendicularBasis (lua_State *L) {
  glm::vec3 n = glm_checkvec<3>(L, 1);
  // Taking the sign of n.z keeps the size of sign + n.z at 1 or more, so the division below holds
  // even for n.z = -1. For n = (0, 0, 1), a is -0.5 and the results are (1, 0, 0) and (0, 1, 0).
  float sign = n.z >= 0.0f ? 1.0f : -1.0f;
  float a = -1.0f / (sign + n.z);
  float b = n.x * n.y * a;
  glm_pushvec<3>(L, glm::vec3(1.0f + sign * n.x * n.x * a, sign * b, -sign * n.x));
  return 1 + glm_pushvec<3>(L, glm::vec3(b, sign + n.y * n.y * a, -n.y));
}

int perpendicularFast (lua_State *L) {
  glm::vec3 v = glm_checkvec<3>(L, 1);
  // Picks the plane in which a unit v has at least about half of its squared length, so l stays
  // well away from 0.
  if (std::fabs(v.z) > 0.70710677f) {
    float l = std::sqrt(v.y * v.y + v.z * v.z);
    return glm_pushvec<3>(L, glm::vec3(0.0f, -v.z / l, v.y / l));
  }
  float l = std::sqrt(v.x * v.x + v.y * v.y);
  return glm_pushvec<3>(L, glm::vec3(-v.y / l, v.x / l, 0.0f));
}

int euclidean (lua_State *L) { return glm_pushvec<3>(L, glm::euclidean(glm::vec2(glm_checkvec<2>(L, 1)))); }
// The length of v is lost here: GLM divides by it first, and the third result is the distance in
// the XZ plane of the unit direction.
int polar (lua_State *L) { return glm_pushvec<3>(L, glm::polar(glm::vec3(glm_checkvec<3>(L, 1)))); }

constexpr gLuaRow rows[] = {
  {"perp", glm_overloaded<Perp, 2>},
  {"isPerpendicular", glm_overloaded<IsPerpendicular, 2>},
  {"perpendicular", perpendicular},
  {"perpendicular2", perpendicular2},
  {"perpendicularBasis", perpendicularBasis},
  {"perpendicularFast", perpendicularFast},
  {"basis", perpendicularBasis},
  {"from_z", perpendicularFast},
  {"euclidean", euclidean},
  {"polar", polar},
  {"proj", glm_overloaded<Proj, 2>},
  {"projNorm", glm_overloaded<ProjNorm, 2>},
  {"projPlane", glm_overloaded<Perp, 2>},
  {"projDecompose", projDecompose},
};

}  // namespace

const gLuaRows glm_projection_vector_rows{rows};
