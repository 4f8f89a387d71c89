/*
** Motion toward a target, once per frame: the critically damped spring
** of smoothDamp (the caller carries the velocity), a bounded step of
** moveTowards, and a bounded turn of rotateTowards for quats and for
** vector3 directions with a bounded change of length.
*/

#define LUA_CORE

#include "lprefix.h"

#include <algorithm>
#include <cmath>

#include <glm/ext/quaternion_common.hpp>
#include <glm/ext/quaternion_trigonometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"
#include "vector/lglm_damp.hpp"


namespace {

template <typename T> constexpr T kEpsilon = glm_motion::kEpsilon<T>;

using glm_motion::damp;

int smoothDamp (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      auto a = glm_readdoubles<6>(L);
      double output, velocity;
      damp(a[0], a[1], a[2], a[3], a[4], a[5], output, velocity);
      lua_pushnumber(L, output);
      lua_pushnumber(L, velocity);
      return 2;
    },
    [&](auto N) {
      gVec<N> current = glm_tovec<N>(gLuaBase::Arg(L, 1)), target = glm_checkvec<N>(L, 2), velocity = glm_checkvec<N>(L, 3);
      float smoothTime = glm_readfloat(L, 4), maxSpeed = glm_readfloat(L, 5), deltaTime = glm_readfloat(L, 6);
      gVec<N> output, newvelocity;
      damp(current, target, velocity, smoothTime, maxSpeed, deltaTime, output, newvelocity);
      glm_pushvec<N>(L, output);
      return 1 + glm_pushvec<N>(L, newvelocity);
    });
}

/* the vector rule: a step of maxDelta toward (or away from) target */
template <int N>
gVec<N> movevector (const gVec<N> &current, const gVec<N> &target, float maxDelta) {
  gVec<N> d = target - current;
  float s = glm::dot(d, d);
  if (s < kEpsilon<float> || (maxDelta >= 0.0f && s <= maxDelta * maxDelta))
    return target;
  return current + (d / std::sqrt(s)) * maxDelta;
}

int moveTowards (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      auto [current, target, maxDelta] = glm_readdoubles<3>(L);
      double d = target - current;
      double sign = static_cast<double>((0.0 < d) - (d < 0.0));
      lua_pushnumber(L, maxDelta >= std::fabs(d) ? target : current + sign * maxDelta);
      return 1;
    },
    [&](auto N) {
      gVec<N> current = glm_tovec<N>(gLuaBase::Arg(L, 1)), target = glm_checkvec<N>(L, 2);
      return glm_pushvec<N>(L, movevector<N>(current, target, glm_readfloat(L, 3)));
    });
}

/* a unit vector perpendicular to a unit vector */
glm::vec3 perpendicularto (const glm::vec3 &n) {
  if (std::fabs(n.z) > 0.70710677f) {
    float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
    return glm::vec3(0.0f, -n.z * k, n.y * k);
  }
  float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
  return glm::vec3(-n.y * k, n.x * k, 0.0f);
}

glm::vec3 turnvector (const glm::vec3 &current, const glm::vec3 &target, float maxRadians, float maxMagnitude) {
  constexpr float eps = kEpsilon<float>;
  float lc = glm::length(current), lt = glm::length(target);
  if (!(lc > eps && lt > eps))
    return movevector<3>(current, target, maxMagnitude);
  glm::vec3 cn = current / lc, tn = target / lt;
  float d = glm::dot(tn, cn);
  if (d > 1.0f - eps)
    return movevector<3>(current, target, maxMagnitude);
  float delta = lt - lc;
  float length = delta > 0.0f ? lc + std::min(maxMagnitude, delta) : lc - std::min(maxMagnitude, -delta);
  glm::vec3 axis;
  float angle;
  if (d < -(1.0f - eps)) {
    axis = perpendicularto(cn);
    angle = maxRadians;
  }
  else {
    axis = glm::cross(cn, tn);
    float s = glm::dot(axis, axis);
    axis = s < eps ? glm::vec3(0.0f, 0.0f, 1.0f) : axis / std::sqrt(s);
    angle = std::min(std::acos(d), maxRadians);
  }
  glm::quat q(std::cos(angle * 0.5f), axis * std::sin(angle * 0.5f));
  return (q * cn) * length;
}

int rotateTowards (lua_State *L) {
  const TValue *o = gLuaBase::Arg(L, 1);
  if (ttisquat(o)) {
    glm::quat current = glm_toquat(o), target = glm_checkquat(L, 2);
    float maxRadians = glm_readfloat(L, 3);
    float angle = glm::angle(glm::conjugate(current) * target);
    if (std::fabs(angle) < kEpsilon<float>)
      return glm_pushquat(L, target);
    return glm_pushquat(L, glm::slerp(current, target, std::min(maxRadians / angle, 1.0f)));
  }
  glm::vec3 current = glm_checkvec<3>(L, 1), target = glm_checkvec<3>(L, 2);
  float maxRadians = glm_readfloat(L, 3), maxMagnitude = glm_readfloat(L, 4);
  return glm_pushvec<3>(L, turnvector(current, target, maxRadians, maxMagnitude));
}

constexpr gLuaRow rows[] = {
  {"moveTowards", moveTowards},
  {"smoothDamp", smoothDamp},
  {"rotateTowards", rotateTowards},
  {"move_toward", moveTowards},
};

}  // namespace

const gLuaRows glm_motion_rows{rows};
