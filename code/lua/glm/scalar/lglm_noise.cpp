/*
** GLM's gradient noise over vector2, vector3 and vector4 positions (Perlin
** with an optional period of the same kind, and simplex). A number is
** read, so a bad string still fails, and answers 0.0.
*/

#define LUA_CORE

#include "lprefix.h"

#include <glm/gtc/noise.hpp>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

template <bool Perlin>
int noise (lua_State *L) {
  bool periodic = Perlin && glm_present(L, 2);
  return glm_dispatch(L,
    [&] {
      double x;
      gLuaBase::ReadDouble(L, 1, x);
      if (periodic)
        gLuaBase::ReadDouble(L, 2, x);
      lua_pushnumber(L, 0.0);
      return 1;
    },
    [&](auto N) {
      gVec<N> p = glm_tovec<N>(gLuaBase::Arg(L, 1));
      float value;
      if constexpr (Perlin)
        value = periodic ? glm::perlin(p, glm_checkvec<N>(L, 2)) : glm::perlin(p);
      else
        value = glm::simplex(p);
      lua_pushnumber(L, value);
      return 1;
    });
}

constexpr gLuaRow rows[] = {
  {"perlin", noise<true>},
  {"simplex", noise<false>},
};

}  // namespace

const gLuaRows glm_noise_rows{rows};
