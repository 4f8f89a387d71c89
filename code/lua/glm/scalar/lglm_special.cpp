/*
** Special functions and small vector utilities: the C library's error and
** gamma functions, GLM's extend, gauss, gradients, handedness tests and
** mixed product, the integer factorial (which stops at 66: from there the
** wrapped product holds 64 factors of two and is 0), nlz, and the small
** powers that keep integers.
*/

#define LUA_CORE

#include "lprefix.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtx/gradient_paint.hpp>
#include <glm/gtx/handed_coordinate_space.hpp>
#include <glm/gtx/mixed_product.hpp>

#include "lua.h"
#include "lauxlib.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

// Every function here reads its arguments from the Lua stack, pushes a single result and keeps no
// state between calls. The structs hold only a scalar formula, templated on the component type,
// which glm_componentwise turns into a binding. The remaining functions are written out because
// they yield a scalar from vectors, take integers, or treat integers and floats differently. The
// row table at the end ties each one to its name.
struct Extend { template <typename T> static T apply (T origin, T source, T distance) { return origin + (source - origin) * distance; } };
struct Erf { template <typename T> static T apply (T x) { return std::erf(x); } };
struct Erfc { template <typename T> static T apply (T x) { return std::erfc(x); } };
struct LGamma { template <typename T> static T apply (T x) { return std::lgamma(x); } };
struct TGamma { template <typename T> static T apply (T x) { return std::tgamma(x); } };

// The two forms scale differently. A number gets the normalised density, so x = mean with
// deviation 1 gives about 0.3989, while a vector2 gets the bare exponential, which is 1 at the
// mean.
int gauss (lua_State *L) {
  // lua_isnumber also accepts a string that converts to a number, so such strings take this
  // branch.
  if (lua_isnumber(L, 1)) {
    auto [x, mean, deviation] = glm_readdoubles<3>(L);
    double d = x - mean;
    lua_pushnumber(L, std::exp(-(d * d) / (2.0 * deviation * deviation)) / (deviation * std::sqrt(6.283185307179586)));
    return 1;
  }
  if (ttypetag(gLuaBase::Arg(L, 1)) != LUA_VVECTOR2)
    return luaL_error(L, "%s or %s expected", glmlabel::number, "vector2");
  gVec<2> x = glm_checkvec<2>(L, 1), mean = glm_checkvec<2>(L, 2), deviation = glm_checkvec<2>(L, 3);
  gVec<2> d = x - mean;
  gVec<2> s = 2.0f * deviation * deviation;
  lua_pushnumber(L, std::exp(-((d.x * d.x) / s.x + (d.y * d.y) / s.y)));
  return 1;
}

// The projection of position on p0 to p1, unclamped: with p0 = (0, 0), p1 = (2, 0) and position
// (3, 5) it is 6 / 4 = 1.5.
int linearGradient (lua_State *L) {
  gVec<2> p0 = glm_checkvec<2>(L, 1), p1 = glm_checkvec<2>(L, 2), position = glm_checkvec<2>(L, 3);
  lua_pushnumber(L, glm::linearGradient(p0, p1, position));
  return 1;
}

int radialGradient (lua_State *L) {
  gVec<2> center = glm_checkvec<2>(L, 1);
  float radius = glm_readfloat(L, 2);
  gVec<2> focal = glm_checkvec<2>(L, 3), position = glm_checkvec<2>(L, 4);
  lua_pushnumber(L, glm::radialGradient(center, radius, focal, position));
  return 1;
}

// GLM tests the sign of dot(cross(normal, tangent), binormal) strictly, so three coplanar vectors
// are neither left- nor right-handed.
template <bool Right>
int handed (lua_State *L) {
  gVec<3> tangent = glm_checkvec<3>(L, 1), binormal = glm_checkvec<3>(L, 2), normal = glm_checkvec<3>(L, 3);
  lua_pushboolean(L, Right ? glm::rightHanded(tangent, binormal, normal) : glm::leftHanded(tangent, binormal, normal));
  return 1;
}

int mixedProduct (lua_State *L) {
  gVec<3> a = glm_checkvec<3>(L, 1), b = glm_checkvec<3>(L, 2), c = glm_checkvec<3>(L, 3);
  lua_pushnumber(L, glm::mixedProduct(a, b, c));
  return 1;
}

// The product is unsigned so that overflow wraps: 20! is the last exact result, and from 21 on
// only the low 64 bits remain.
int factorial (lua_State *L) {
  lua_Integer n;
  gLuaBase::ReadInteger(L, 1, n);
  std::uint64_t result = 1;
  if (n >= 66)
    result = 0;  /* 66! has 64 factors of two */
  // The zero test skips the loop for n >= 66. Zero, one and negative n never enter it and answer
  // 1.
  for (; n > 1 && result != 0; n--)
    result *= static_cast<std::uint64_t>(n);
  lua_pushinteger(L, static_cast<lua_Integer>(result));
  return 1;
}

// Counts within 32 bits: 1 gives 31, and 0 is well defined and gives 32.
int nlz (lua_State *L) {
  std::uint32_t x;
  gLuaBase::ReadUInt(L, 1, x);
  lua_pushinteger(L, std::countl_zero(x));
  return 1;
}

/* x^Power: wrapping integers, doubles, float components */
template <int Power>
int smallpower (lua_State *L) {
  auto power = [](auto x) {
    auto x2 = x * x;
    return Power == 2 ? x2 : Power == 3 ? x2 * x : x2 * x2;
  };
  return glm_dispatch_integer(L,
    [&] {
      lua_Integer x;
      gLuaBase::ReadInteger(L, 1, x);
      // Signed overflow would be undefined, so the power is taken unsigned and cast back; -3 cubed
      // still comes out as -27.
      lua_pushinteger(L, static_cast<lua_Integer>(power(static_cast<std::uint64_t>(x))));
      return 1;
    },
    [&] {
      double x;
      gLuaBase::ReadDouble(L, 1, x);
      lua_pushnumber(L, power(x));
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
      for (int i = 0; i < N; i++)
        v[i] = power(v[i]);
      return glm_pushvec<N>(L, v);
    });
}

// The template arguments must agree with the name beside them: the operand count for extend, the
// side for the handedness tests, the exponent for the powers.
constexpr gLuaRow rows[] = {
  {"extend", glm_componentwise<Extend, 3>},
  {"gauss", gauss},
  {"erf", glm_componentwise<Erf>},
  {"erfc", glm_componentwise<Erfc>},
  {"lgamma", glm_componentwise<LGamma>},
  {"tgamma", glm_componentwise<TGamma>},
  {"linearGradient", linearGradient},
  {"radialGradient", radialGradient},
  {"leftHanded", handed<false>},
  {"rightHanded", handed<true>},
  {"factorial", factorial},
  {"nlz", nlz},
  {"mixedProduct", mixedProduct},
  {"pow2", smallpower<2>},
  {"pow3", smallpower<3>},
  {"pow4", smallpower<4>},
};

}  // namespace

const gLuaRows glm_special_rows{rows};
