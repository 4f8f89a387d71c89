/*
** Common functions on numbers and vectors: the absolute value and the
** rounding family (abs, ceil and floor keep integers), the component
** reversal, the conversion to integer, the C99 pairs, step, smoothstep
** and fma. Vector4 rounding is computed here component by component: the
** four-lane paths of GLM for floor, ceil, fract and round lose large
** components under the baseline instruction set.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>
#include <cstdint>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "lvm.h"
#include "module/lglm_families.hpp"


namespace {

/* a whole double as an integer when it fits in 64 bits, else the float */
void pushwhole (lua_State *L, double d) {
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0)
    lua_pushinteger(L, static_cast<lua_Integer>(d));
  else
    lua_pushnumber(L, d);
}

/* halfway cases to the even neighbour, whatever the rounding mode */
float roundhalfeven (float x) {
  float r = std::round(x);
  if (std::fabs(x - std::trunc(x)) == 0.5f)
    r = 2.0f * std::round(x * 0.5f);
  return r;
}

/* GLM's roundEven (the truncation taken in 64 bits: a halfway double
   beyond 32 bits still rounds to its even neighbour) */
template <typename T>
T roundeven (T x) {
  lua_Integer i = glmconv::truncint64(x);
  T f = x - std::floor(x);
  if (f != T(0.5))
    return std::round(x);
  if ((i & 1) == 0)
    return static_cast<T>(i);
  return static_cast<T>(x <= T(0) ? i - 1 : i + 1);
}

/* |x|, ceil and floor: the integer path keeps the integer (wrapping) */
struct Abs {
  static lua_Integer integer (lua_Integer x) {
    std::uint64_t u = static_cast<std::uint64_t>(x);
    return static_cast<lua_Integer>(x < 0 ? 0u - u : u);
  }
  static void number (lua_State *L, double x) { lua_pushnumber(L, std::fabs(x)); }
  static float component (float x) { return std::fabs(x); }
};

struct Ceil {
  static lua_Integer integer (lua_Integer x) { return x; }
  static void number (lua_State *L, double x) { pushwhole(L, std::ceil(x)); }
  static float component (float x) { return std::ceil(x); }
};

struct Floor {
  static lua_Integer integer (lua_Integer x) { return x; }
  static void number (lua_State *L, double x) { pushwhole(L, std::floor(x)); }
  static float component (float x) { return std::floor(x); }
};

template <typename Op>
int integerpreserving (lua_State *L) {
  return glm_dispatch_integer(L,
    [&] {
      lua_Integer x;
      gLuaBase::ReadInteger(L, 1, x);
      lua_pushinteger(L, Op::integer(x));
      return 1;
    },
    [&] {
      double x;
      gLuaBase::ReadDouble(L, 1, x);
      Op::number(L, x);
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
      for (int i = 0; i < N; i++)
        v[i] = Op::component(v[i]);
      return glm_pushvec<N>(L, v);
    });
}

/* the functions whose double and float forms are one expression of x (and
   y, z), with their argument counts */
#define GLM_COMMON(X) \
  X(trunc, 1, std::trunc(x)) \
  X(roundEven, 1, roundeven(x)) \
  X(nearbyint, 1, std::nearbyint(x)) \
  X(fract, 1, x - std::floor(x)) \
  X(fdim, 2, std::fdim(x, y)) \
  X(hypot, 2, std::hypot(x, y)) \
  X(nextafter, 2, std::nextafter(x, y)) \
  X(remainder, 2, std::remainder(x, y)) \
  X(copysign, 2, std::copysign(x, y)) \
  X(step, 2, x > y ? T(0) : T(1)) \
  X(smoothstep, 3, smoothstepof(x, y, z))

template <typename T>
T smoothstepof (T edge0, T edge1, T x) {
  T t = (x - edge0) / (edge1 - edge0);
  if (t < T(0))
    t = T(0);
  if (t > T(1))
    t = T(1);
  return t * t * (T(3) - T(2) * t);
}

#define GLM_OPERATION(name, arity, expression) \
  struct name##_op { \
    template <typename T> static T apply (T x, T y = T(), T z = T()) { return expression; } \
  };
GLM_COMMON(GLM_OPERATION)
#undef GLM_OPERATION

/* round: halfway away from zero, except vector4, which goes to even */
int round (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      double x;
      gLuaBase::ReadDouble(L, 1, x);
      lua_pushnumber(L, std::round(x));
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
      for (int i = 0; i < N; i++)
        v[i] = N == 4 ? roundhalfeven(v[i]) : std::round(v[i]);
      return glm_pushvec<N>(L, v);
    });
}

/* the components in reverse order; a number comes back as a float */
int reverse (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      double x;
      gLuaBase::ReadDouble(L, 1, x);
      lua_pushnumber(L, x);
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1)), r;
      for (int i = 0; i < N; i++)
        r[i] = v[N - 1 - i];
      return glm_pushvec<N>(L, r);
    });
}

/* an exact integer, nil for a value without one; vectors truncate each
   component through 32 bits */
int tointegerof (lua_State *L) {
  const TValue *o = gLuaBase::Arg(L, 1);
  if (ttisvector(o) && !ttisquat(o)) {
    return glm_withdim(vecdimtag(ttypetag(o)), [&](auto N) {
      gVec<N> v = glm_tovec<N>(o);
      for (int i = 0; i < N; i++)
        v[i] = static_cast<float>(glmconv::truncint32(v[i]));
      return glm_pushvec<N>(L, v);
    });
  }
  lua_Integer i;
  if (ttisinteger(o) || luaV_tointeger(o, &i, F2Ieq)) {
    lua_pushinteger(L, ttisinteger(o) ? ivalue(o) : i);
    return 1;
  }
  if (lua_isnone(L, 1))
    gLuaBase::ArgError(L, 1, "value expected");
  lua_pushnil(L);
  return 1;
}

/* a·b + c with one rounding; numbers only */
int fma (lua_State *L) {
  auto [a, b, c] = glm_readdoubles<3>(L);
  lua_pushnumber(L, std::fma(a, b, c));
  return 1;
}

#define GLM_ROW(name, arity, expression) {#name, glm_componentwise<name##_op, arity>},
constexpr gLuaRow rows[] = {
  {"abs", integerpreserving<Abs>},
  {"fabs", integerpreserving<Abs>},
  {"ceil", integerpreserving<Ceil>},
  {"floor", integerpreserving<Floor>},
  {"fma", fma},
  {"round", round},
  {"reverse", reverse},
  {"tointeger", tointegerof},
  {"toint", tointegerof},
  {"remquo", glm_componentwise<remainder_op, 2>},
  {"repeat", glm_componentwise<fract_op>},
  GLM_COMMON(GLM_ROW)
};
#undef GLM_ROW

}  // namespace

const gLuaRows glm_common_rows{rows};
