/*
** Trigonometric, hyperbolic, reciprocal and angle-unit functions, one row
** each over the number-or-vector dispatch: the same expression serves the
** double of the number path and each float component (the platform
** library's float functions, as GLM's vector overloads use).
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

/* the functions as expressions of x of type T (double or float) */
#define GLM_TRIGONOMETRY(X) \
  X(acos, std::acos(x)) \
  X(acosh, std::acosh(x)) \
  X(asin, std::asin(x)) \
  X(asinh, std::asinh(x)) \
  X(atanh, std::atanh(x)) \
  X(cos, std::cos(x)) \
  X(cosh, std::cosh(x)) \
  X(sin, std::sin(x)) \
  X(sinh, std::sinh(x)) \
  X(tan, std::tan(x)) \
  X(tanh, std::tanh(x)) \
  X(radians, x * T(0.01745329251994329576923690768489)) \
  X(degrees, x * T(57.295779513082320876798154814105)) \
  X(acot, T(3.1415926535897932384626433832795 / 2.0) - std::atan(x)) \
  X(acoth, std::atanh(T(1) / x)) \
  X(acsc, std::asin(T(1) / x)) \
  X(acsch, std::asinh(T(1) / x)) \
  X(asec, std::acos(T(1) / x)) \
  X(asech, std::acosh(T(1) / x)) \
  X(cot, std::tan(T(3.1415926535897932384626433832795 / 2.0) - x)) \
  X(coth, std::cosh(x) / std::sinh(x)) \
  X(csc, T(1) / std::sin(x)) \
  X(csch, T(1) / std::sinh(x)) \
  X(sec, T(1) / std::cos(x)) \
  X(sech, T(1) / std::cosh(x))

#define GLM_OPERATION(name, expression) \
  struct name##_op { \
    template <typename T> static T apply (T x) { return expression; } \
  };
GLM_TRIGONOMETRY(GLM_OPERATION)
#undef GLM_OPERATION


/* atan(y) or, with x present, atan2(y, x) */
int atan (lua_State *L) {
  bool two = glm_present(L, 2);
  return glm_dispatch(L,
    [&] {
      double y, x = 0.0;
      gLuaBase::ReadDouble(L, 1, y);
      if (two)
        gLuaBase::ReadDouble(L, 2, x);
      lua_pushnumber(L, two ? std::atan2(y, x) : std::atan(y));
      return 1;
    },
    [&](auto N) {
      gVec<N> y = glm_tovec<N>(gLuaBase::Arg(L, 1));
      if (two) {
        gVec<N> x = glm_checkvec<N>(L, 2);
        for (int i = 0; i < N; i++)
          y[i] = std::atan2(y[i], x[i]);
      }
      else {
        for (int i = 0; i < N; i++)
          y[i] = std::atan(y[i]);
      }
      return glm_pushvec<N>(L, y);
    });
}

/* the sine, then the cosine */
int sincos (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      double x;
      gLuaBase::ReadDouble(L, 1, x);
      lua_pushnumber(L, std::sin(x));
      lua_pushnumber(L, std::cos(x));
      return 2;
    },
    [&](auto N) {
      gVec<N> x = glm_tovec<N>(gLuaBase::Arg(L, 1)), s, c;
      for (int i = 0; i < N; i++) {
        s[i] = std::sin(x[i]);
        c[i] = std::cos(x[i]);
      }
      glm_pushvec<N>(L, s);
      return 1 + glm_pushvec<N>(L, c);
    });
}

#define GLM_ROW(name, expression) {#name, glm_componentwise<name##_op>},
constexpr gLuaRow rows[] = {
  GLM_TRIGONOMETRY(GLM_ROW)
  {"atan", atan},
  {"sincos", sincos},
  {"deg", glm_componentwise<degrees_op>},
  {"rad", glm_componentwise<radians_op>},
};
#undef GLM_ROW

}  // namespace

const gLuaRows glm_trigonometry_rows{rows};
