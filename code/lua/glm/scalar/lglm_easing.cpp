/*
** GLM's easing curves in double precision, numbers only. The parameter is
** never clamped: outside [0, 1] the curves extrapolate. GLM asserts the
** range, so this file is compiled with NDEBUG (see CMakeLists.txt) and a
** debug build cannot abort on a script's value.
*/

#define LUA_CORE

#include "lprefix.h"

#include <glm/gtx/easing.hpp>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

#define GLM_EASING(X) \
  X(bounceEaseIn) X(bounceEaseInOut) X(bounceEaseOut) \
  X(circularEaseIn) X(circularEaseInOut) X(circularEaseOut) \
  X(cubicEaseIn) X(cubicEaseInOut) X(cubicEaseOut) \
  X(elasticEaseIn) X(elasticEaseInOut) X(elasticEaseOut) \
  X(exponentialEaseIn) X(exponentialEaseInOut) X(exponentialEaseOut) \
  X(linearInterpolation) \
  X(quadraticEaseIn) X(quadraticEaseInOut) X(quadraticEaseOut) \
  X(quarticEaseIn) X(quarticEaseInOut) X(quarticEaseOut) \
  X(quinticEaseIn) X(quinticEaseInOut) X(quinticEaseOut) \
  X(sineEaseIn) X(sineEaseInOut) X(sineEaseOut)

#define GLM_OVERSHOOT_EASING(X) X(backEaseIn) X(backEaseInOut) X(backEaseOut)

template <double (*Curve)(const double &)>
int ease (lua_State *L) {
  double a;
  gLuaBase::ReadDouble(L, 1, a);
  lua_pushnumber(L, Curve(a));
  return 1;
}

/* the back curves take an optional overshoot (GLM's default 1.70158) */
template <double (*Curve)(const double &), double (*WithOvershoot)(const double &, const double &)>
int easeovershoot (lua_State *L) {
  double a, o;
  gLuaBase::ReadDouble(L, 1, a);
  if (!glm_present(L, 2)) {
    lua_pushnumber(L, Curve(a));
    return 1;
  }
  gLuaBase::ReadDouble(L, 2, o);
  lua_pushnumber(L, WithOvershoot(a, o));
  return 1;
}

#define GLM_ROW(name) {#name, ease<glm::name<double>>},
#define GLM_OVERSHOOT_ROW(name) {#name, easeovershoot<glm::name<double>, glm::name<double>>},
constexpr gLuaRow rows[] = {
  GLM_OVERSHOOT_EASING(GLM_OVERSHOOT_ROW)
  GLM_EASING(GLM_ROW)
};
#undef GLM_OVERSHOOT_ROW
#undef GLM_ROW

}  // namespace

const gLuaRows glm_easing_rows{rows};
