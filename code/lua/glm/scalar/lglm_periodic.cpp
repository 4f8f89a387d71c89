/*
** Wrapping and periodic functions: mirrored wrapping, repetition and
** ping-pong over a length, the shortest distance between two angles and
** interpolation between angles the shorter way. 2π and π are the double
** constants for numbers and their single-precision roundings per component.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

template <typename T> constexpr T kTwoPi = T(6.283185307179586476925286766559);
template <typename T> constexpr T kPi = T(3.1415926535897932384626433832795);

/* t folded into [0, length] */
template <typename T>
T repeatover (T t, T length) {
  T r = t - std::floor(t / length) * length;
  if (r < T(0))
    r = T(0);
  if (length < r)
    r = length;
  return r;
}

/* b - a folded into [0, 2π] */
template <typename T>
T turn (T a, T b) { return repeatover(b - a, kTwoPi<T>); }

struct MirrorClamp { template <typename T> static T apply (T x) { T a = std::fabs(x); return a - std::floor(a); } };
struct MirrorRepeat {
  template <typename T> static T apply (T x) {
    T a = std::fabs(x), f = std::floor(a), rest = a - f;
    T m = f - T(2) * std::floor(f / T(2));
    return m + rest >= T(1) ? T(1) - rest : rest;
  }
};
struct LoopRepeat { template <typename T> static T apply (T t, T length) { return repeatover(t, length); } };
struct PingPong {
  template <typename T> static T apply (T t, T length) { return length - std::fabs(repeatover(t, T(2) * length) - length); }
};

/* the way from a to b, through the shorter side (π itself stays positive) */
template <typename T>
T shorterturn (T a, T b) {
  T r = turn(a, b);
  return r > kPi<T> ? r - kTwoPi<T> : r;
}

int loopRepeat (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      auto [t, length] = glm_readdoubles<2>(L);
      lua_pushnumber(L, repeatover(t, length));
      return 1;
    },
    [&](auto N) {
      gVec<N> t = glm_tovec<N>(gLuaBase::Arg(L, 1)), length = glm_scalarorvec<N>(L, 2);
      for (int i = 0; i < N; i++)
        t[i] = repeatover(t[i], length[i]);
      return glm_pushvec<N>(L, t);
    });
}

int lerpAngle (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      auto [a, b, t] = glm_readdoubles<3>(L);
      lua_pushnumber(L, (1.0 - t) * a + t * (a + shorterturn(a, b)));
      return 1;
    },
    [&](auto N) {
      gVec<N> a = glm_tovec<N>(gLuaBase::Arg(L, 1)), b = glm_checkvec<N>(L, 2);
      gVec<N> t = glm_scalarorvec<N>(L, 3);
      for (int i = 0; i < N; i++)
        a[i] = (a[i] + shorterturn(a[i], b[i])) * t[i] + a[i] * (1.0f - t[i]);
      return glm_pushvec<N>(L, a);
    });
}

/* the unsigned shortest distance between two angles, in single precision */
int deltaAngle (lua_State *L) {
  float a = glm_readfloat(L, 1), b = glm_readfloat(L, 2);
  float r = turn(a, b);
  lua_pushnumber(L, r < kTwoPi<float> - r ? r : kTwoPi<float> - r);
  return 1;
}

constexpr gLuaRow rows[] = {
  {"mirrorClamp", glm_componentwise<MirrorClamp>},
  {"mirrorRepeat", glm_componentwise<MirrorRepeat>},
  {"deltaAngle", deltaAngle},
  {"loopRepeat", loopRepeat},
  {"pingPong", glm_componentwise<PingPong, 2>},
  {"lerpAngle", lerpAngle},
};

}  // namespace

const gLuaRows glm_periodic_rows{rows};
