/*
** Component reductions (a number is its own reduction and keeps an
** integer) and the conversions between [-1, 1] and the 32-bit integers,
** in single precision as GLM's component-wise extension has them.
*/

#define LUA_CORE

#include "lprefix.h"

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

struct Add { static float fold (float r, float c) { return r + c; } static constexpr float start = 0.0f; };
struct Mul { static float fold (float r, float c) { return r * c; } static constexpr float start = 1.0f; };
struct Max { static float fold (float r, float c) { return c > r ? c : r; } };
struct Min { static float fold (float r, float c) { return c < r ? c : r; } };

template <typename Op>
int reduce (lua_State *L) {
  return glm_dispatch_asread(L,
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
      float r;
      int i = 0;
      if constexpr (requires { Op::start; })
        r = Op::start;
      else
        r = v[i++];
      for (; i < N; i++)
        r = Op::fold(r, v[i]);
      lua_pushnumber(L, r);
      return 1;
    });
}

/* a 32-bit integer to [-1, 1] */
float normalized (std::int32_t i) {
  return (static_cast<float>(i) + 2147483648.0f) * 2.3283064365386963e-10f * 2.0f - 1.0f;
}

/* [-1, 1] to a 32-bit integer (NaN and out of range by the binding core's rule) */
std::int32_t scaled (float x) { return glmconv::truncint32(x * 2147483648.0f - 0.5f); }

int compNormalize (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      std::int32_t i;
      gLuaBase::ReadInt(L, 1, i);
      lua_pushnumber(L, normalized(i));
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
      for (int i = 0; i < N; i++)
        v[i] = normalized(glmconv::truncint32(v[i]));
      return glm_pushvec<N>(L, v);
    });
}

int compScale (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      lua_pushinteger(L, scaled(glm_readfloat(L, 1)));
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
      for (int i = 0; i < N; i++)
        v[i] = static_cast<float>(scaled(v[i]));
      return glm_pushvec<N>(L, v);
    });
}

constexpr gLuaRow rows[] = {
  {"compAdd", reduce<Add>},
  {"compMax", reduce<Max>},
  {"compMin", reduce<Min>},
  {"compMul", reduce<Mul>},
  {"compNormalize", compNormalize},
  {"compScale", compScale},
};

}  // namespace

const gLuaRows glm_reduction_rows{rows};
