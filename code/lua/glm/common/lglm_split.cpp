/*
** Functions that split a number or scale it by a power of two: mod (an
** integer form with the floored modulo), modf and frexp with their two
** results, ldexp and scalbn with a 32-bit exponent.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>
#include <cstdint>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

/* the floored modulo; the sign fix-up never leaves the 64-bit range, so
   any divisor works (a divisor of -1 included) */
lua_Integer flooredmod (lua_Integer x, lua_Integer y) {
  if (y == -1)
    return 0;
  lua_Integer r = x % y;
  if (r != 0 && (r ^ y) < 0)
    r += y;
  return r;
}

int mod (lua_State *L) {
  lua_Integer x, y;
  if (glm_integerdivision(L, x, y)) {
    lua_pushinteger(L, flooredmod(x, y));
    return 1;
  }
  return glm_dispatch(L,
    [&] {
      auto [x, y] = glm_readdoubles<2>(L);
      lua_pushnumber(L, x - y * std::floor(x / y));
      return 1;
    },
    [&](auto N) {
      gVec<N> x = glm_tovec<N>(gLuaBase::Arg(L, 1)), y = glm_checkvec<N>(L, 2);
      for (int i = 0; i < N; i++)
        x[i] = x[i] - y[i] * std::floor(x[i] / y[i]);
      return glm_pushvec<N>(L, x);
    });
}

/* the integral part (an integer when it fits), then the fraction */
int modf (lua_State *L) {
  const TValue *a = gLuaBase::Arg(L, 1);
  if (ttisinteger(a)) {
    lua_pushinteger(L, ivalue(a));
    lua_pushnumber(L, 0.0);
    return 2;
  }
  return glm_dispatch(L,
    [&] {
      double x, whole;
      gLuaBase::ReadDouble(L, 1, x);
      double fraction = std::modf(x, &whole);
      if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)
        lua_pushinteger(L, static_cast<lua_Integer>(whole));
      else
        lua_pushnumber(L, whole);
      lua_pushnumber(L, fraction);
      return 2;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(a), whole;
      for (int i = 0; i < N; i++)
        v[i] = std::modf(v[i], &whole[i]);
      glm_pushvec<N>(L, whole);
      return 1 + glm_pushvec<N>(L, v);
    });
}

/* the mantissa, then the exponent (an integer for a number) */
int frexp (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      double x;
      int e;
      gLuaBase::ReadDouble(L, 1, x);
      lua_pushnumber(L, std::frexp(x, &e));
      lua_pushinteger(L, e);
      return 2;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1)), exponents;
      for (int i = 0; i < N; i++) {
        int e;
        v[i] = std::frexp(v[i], &e);
        exponents[i] = static_cast<float>(e);
      }
      glm_pushvec<N>(L, v);
      return 1 + glm_pushvec<N>(L, exponents);
    });
}

/* x·2^n with n a 32-bit integer (ldexp and scalbn agree on binary floats);
   exponent components truncate by the binding core's rule */
int scale (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      double x;
      std::int32_t n;
      gLuaBase::ReadDouble(L, 1, x);
      gLuaBase::ReadInt(L, 2, n);
      lua_pushnumber(L, std::scalbn(x, n));
      return 1;
    },
    [&](auto N) {
      gVec<N> x = glm_tovec<N>(gLuaBase::Arg(L, 1)), n = glm_checkvec<N>(L, 2);
      for (int i = 0; i < N; i++)
        x[i] = std::scalbn(x[i], glmconv::truncint32(n[i]));
      return glm_pushvec<N>(L, x);
    });
}

constexpr gLuaRow rows[] = {
  {"frexp", frexp},
  {"ldexp", scale},
  {"mod", mod},
  {"modf", modf},
  {"scalbn", scale},
};

}  // namespace

const gLuaRows glm_split_rows{rows};
