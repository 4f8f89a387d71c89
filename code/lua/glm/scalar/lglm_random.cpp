/*
** Random values from GLM's generator over the C library's rand, which the
** module never seeds. The radius-based distributions are GLM's formulas in
** double precision, written out here without GLM's assertion of a positive
** radius (a debug build would abort on 0 or NaN, which these functions
** answer); a negative radius of ballRand or diskRand, whose rejection loop
** could never end, is an argument error.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include <glm/gtc/random.hpp>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

double readradius (lua_State *L) {
  double r;
  gLuaBase::ReadDouble(L, 1, r);
  return r;
}

template <int N>
int pushdoubles (lua_State *L, const glm::vec<N, double, glm::defaultp> &d) {
  gVec<N> v;
  for (int i = 0; i < N; i++)
    v[i] = static_cast<float>(d[i]);
  return glm_pushvec<N>(L, v);
}

/* a point uniform in the ball of dimension N, by rejection */
template <int N>
int ballpoint (lua_State *L) {
  double radius = readradius(L);
  if (radius < 0.0)
    gLuaBase::ArgError(L, 1, "negative radius");
  using V = glm::vec<N, double, glm::defaultp>;
  V p;
  do
    p = glm::linearRand(V(-radius), V(radius));
  while (glm::length(p) > radius);
  return pushdoubles<N>(L, p);
}

int circularRand (lua_State *L) {
  double radius = readradius(L);
  double a = glm::linearRand(0.0, kTwoPi);
  return pushdoubles<2>(L, glm::dvec2(std::cos(a), std::sin(a)) * radius);
}

int sphericalRand (lua_State *L) {
  double radius = readradius(L);
  double theta = glm::linearRand(0.0, static_cast<double>(static_cast<float>(kTwoPi)));
  double phi = std::acos(glm::linearRand(-1.0, 1.0));
  glm::dvec3 p(std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi));
  return pushdoubles<3>(L, p * radius);
}

int gaussRand (lua_State *L) {
  auto [mean, deviation] = glm_readdoubles<2>(L);
  lua_pushnumber(L, glm::gaussRand(mean, deviation));
  return 1;
}

int linearRand (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      auto [lo, hi] = glm_readdoubles<2>(L);
      lua_pushnumber(L, glm::linearRand(lo, hi));
      return 1;
    },
    [&](auto N) {
      gVec<N> lo = glm_tovec<N>(gLuaBase::Arg(L, 1)), hi = glm_checkvec<N>(L, 2);
      return glm_pushvec<N>(L, glm::linearRand(lo, hi));
    });
}

constexpr gLuaRow rows[] = {
  {"ballRand", ballpoint<3>},
  {"circularRand", circularRand},
  {"diskRand", ballpoint<2>},
  {"gaussRand", gaussRand},
  {"linearRand", linearRand},
  {"sphericalRand", sphericalRand},
};

}  // namespace

const gLuaRows glm_random_rows{rows};
