/*
** Splines through four control values (GLM's Catmull-Rom, power-basis
** cubic and Hermite; numbers through a one-component double vector) and
** barycentric interpolation of three numbers, vectors or quats.
*/

#define LUA_CORE

#include "lprefix.h"

#include <glm/ext/quaternion_common.hpp>
#include <glm/gtx/spline.hpp>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

// Evaluates curves through four control values and blends three values by barycentric weights.
// Each curve struct only names a GLM function, so that one template, spline, can read the Lua
// arguments and push the result for all of them. Numbers are computed in double, vectors and quats
// in float.
struct CatmullRom { template <typename T, typename S> static T apply (const T &a, const T &b, const T &c, const T &d, S s) { return glm::catmullRom(a, b, c, d, s); } };
// The four values are coefficients, highest power first: 1, 2, 3, 4 at s = 2 give ((1 * 2 + 2) * 2
// + 3) * 2 + 4 = 26.
struct Cubic { template <typename T, typename S> static T apply (const T &a, const T &b, const T &c, const T &d, S s) { return glm::cubic(a, b, c, d, s); } };
// GLM takes the values in the order start, start tangent, end, end tangent, so b and d are
// tangents, not points.
struct Hermite { template <typename T, typename S> static T apply (const T &a, const T &b, const T &c, const T &d, S s) { return glm::hermite(a, b, c, d, s); } };

template <typename Curve>
int spline (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      auto p = glm_readdoubles<5>(L);  /* four values, then the parameter */
      // GLM's spline functions are written for vector types, so each number is wrapped in a dvec1
      // and the result is unwrapped with x.
      lua_pushnumber(L, Curve::apply(glm::dvec1(p[0]), glm::dvec1(p[1]), glm::dvec1(p[2]), glm::dvec1(p[3]), p[4]).x);
      return 1;
    },
    [&](auto N) {
      gVec<N> a = glm_tovec<N>(gLuaBase::Arg(L, 1)), b = glm_checkvec<N>(L, 2);
      gVec<N> c = glm_checkvec<N>(L, 3), d = glm_checkvec<N>(L, 4);
      return glm_pushvec<N>(L, Curve::apply(a, b, c, d, glm_readfloat(L, 5)));
    });
}

int barycentric (lua_State *L) {
  const TValue *o = gLuaBase::Arg(L, 1);
  // Quats are answered first, because the dispatch below has only a number form and a vector form.
  if (ttisquat(o)) {
    glm::quat a = glm_toquat(o), b = glm_checkquat(L, 2), c = glm_checkquat(L, 3);
    float u = glm_readfloat(L, 4), v = glm_readfloat(L, 5), s = u + v;
    // s is the joint weight of b and c, and v / s is the share of c in it: u = v = 0.25 goes
    // halfway from a towards both, then halfway between the two.
    return glm_pushquat(L, glm::slerp(glm::slerp(a, b, s), glm::slerp(a, c, s), v / s));
  }
  if (glm_path(o) == gPath::None)
    gLuaBase::TypeError(L, 1, glmlabel::vector_or_quat);
  return glm_dispatch(L,
    [&] {
      auto p = glm_readdoubles<5>(L);
      // Equals (1 - u - v)a + ub + vc: 10, 20, 30 with u = 0.5 and v = 0.25 give 5 + 10 + 5 = 20.
      // The weights are not limited to 0..1.
      lua_pushnumber(L, (p[1] - p[0]) * p[3] + p[0] + (p[2] - p[0]) * p[4]);
      return 1;
    },
    [&](auto N) {
      gVec<N> a = glm_tovec<N>(o), b = glm_checkvec<N>(L, 2), c = glm_checkvec<N>(L, 3);
      float u = glm_readfloat(L, 4), v = glm_readfloat(L, 5);
      return glm_pushvec<N>(L, (b - a) * u + a + (c - a) * v);
    });
}

// cubic_interpolate is the Catmull-Rom curve under a second name, not Cubic.
constexpr gLuaRow rows[] = {
  {"barycentric", barycentric},
  {"catmullRom", spline<CatmullRom>},
  {"cubic", spline<Cubic>},
  {"hermite", spline<Hermite>},
  {"cubic_interpolate", spline<CatmullRom>},
};

}  // namespace

const gLuaRows glm_spline_rows{rows};
