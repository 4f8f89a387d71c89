/*
** Colour-space functions: the sRGB transfer in both directions (numbers in
** double precision through a one-component vector, vectors in single
** precision, a vector4's w passed through), the XYZ, HSV and YCoCg
** conversions of vector3 colours, luminosity and the saturation matrix.
*/

#define LUA_CORE

#include "lprefix.h"

#include <glm/gtc/color_space.hpp>
#include <glm/gtx/color_encoding.hpp>
#include <glm/gtx/color_space.hpp>
#include <glm/gtx/color_space_YCoCg.hpp>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_results.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

/* Op::apply(colour) or Op::apply(colour, gamma) when a gamma is given */
template <typename Op>
int transfer (lua_State *L) {
  bool gamma = glm_present(L, 2);
  return glm_dispatch(L,
    [&] {
      double x, g = 0.0;
      gLuaBase::ReadDouble(L, 1, x);
      if (gamma)
        gLuaBase::ReadDouble(L, 2, g);
      glm::dvec1 c(x);
      lua_pushnumber(L, (gamma ? Op::apply(c, g) : Op::apply(c)).x);
      return 1;
    },
    [&](auto N) {
      gVec<N> c = glm_tovec<N>(gLuaBase::Arg(L, 1));
      return glm_pushvec<N>(L, gamma ? Op::apply(c, glm_readfloat(L, 2)) : Op::apply(c));
    });
}

struct ToSRGB { template <typename... A> static auto apply (const A &...a) { return glm::convertLinearToSRGB(a...); } };
struct ToLinear { template <typename... A> static auto apply (const A &...a) { return glm::convertSRGBToLinear(a...); } };

/* F of exactly a vector3 colour */
template <glm::vec3 (*F)(const glm::vec3 &)>
int colour3 (lua_State *L) {
  return glm_pushvec<3>(L, F(glm_checkvec<3>(L, 1)));
}

int luminosity (lua_State *L) {
  lua_pushnumber(L, glm::luminosity(glm::vec3(glm_checkvec<3>(L, 1))));
  return 1;
}

int saturation (lua_State *L) {
  gLuaBase base(L);
  if (base.Top() < 2) {
    float s = glm_readfloat(L, 1);
    base.idx = base.Top() + 1;  /* no output matrix: always a new one */
    return PushMat<4, 4>(base, glm::saturation(s));
  }
  int tag = ttypetag(gLuaBase::Arg(L, 2));
  if (tag != LUA_VVECTOR3 && tag != LUA_VVECTOR4)
    gLuaBase::TypeError(L, 1, glmlabel::number_or_vector);
  float s = glm_readfloat(L, 1);
  if (tag == LUA_VVECTOR3)
    return glm_pushvec<3>(L, glm::saturation(s, glm::vec3(glm_tovec<3>(gLuaBase::Arg(L, 2)))));
  return glm_pushvec<4>(L, glm::saturation(s, glm::vec4(glm_tovec<4>(gLuaBase::Arg(L, 2)))));
}

constexpr gLuaRow rows[] = {
  {"convertLinearToSRGB", transfer<ToSRGB>},
  {"convertSRGBToLinear", transfer<ToLinear>},
  {"convertD65XYZToD50XYZ", colour3<glm::convertD65XYZToD50XYZ<float, glm::defaultp>>},
  {"convertD65XYZToLinearSRGB", colour3<glm::convertD65XYZToLinearSRGB<float, glm::defaultp>>},
  {"convertLinearSRGBToD50XYZ", colour3<glm::convertLinearSRGBToD50XYZ<float, glm::defaultp>>},
  {"convertLinearSRGBToD65XYZ", colour3<glm::convertLinearSRGBToD65XYZ<float, glm::defaultp>>},
  {"hsvColor", colour3<glm::hsvColor<float, glm::defaultp>>},
  {"luminosity", luminosity},
  {"rgbColor", colour3<glm::rgbColor<float, glm::defaultp>>},
  {"saturation", saturation},
  {"rgb2YCoCg", colour3<glm::rgb2YCoCg<float, glm::defaultp>>},
  {"rgb2YCoCgR", colour3<glm::rgb2YCoCgR<float, glm::defaultp>>},
  {"YCoCg2rgb", colour3<glm::YCoCg2rgb<float, glm::defaultp>>},
  {"YCoCgR2rgb", colour3<glm::YCoCgR2rgb<float, glm::defaultp>>},
};

}  // namespace

const gLuaRows glm_colour_rows{rows};
