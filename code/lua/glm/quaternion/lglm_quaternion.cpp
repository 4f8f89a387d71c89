/*
** Quaternion functions on quats, vectors and numbers: GLM's, except
** roll (and so eulerAngles), which answer 0 where both of its terms are
** within epsilon of zero, as pitch does.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>
#include <glm/gtx/rotate_normalized_axis.hpp>

#include "lua.h"

#include "lglm_base.hpp"
#include "lglm_values.hpp"
#include "quaternion/lglm_quaternion_rows.hpp"


namespace {

// 2^-23, the gap between 1 and the next float.
constexpr float kEpsilon = 1.1920929e-7f;

int pushnumber (lua_State *L, float f) {
  lua_pushnumber(L, f);
  return 1;
}

// A quarter turn about y (w = y = 0.7071, x = z = 0) makes both terms 0 up to rounding, and atan2
// of such noise could be any angle: atan2(0, -1e-8) is pi. One small term alone still carries an
// angle: a quarter turn about z gives y = 1, x = 0 and the answer pi/2.
float roll (const glm::quat &q) {
  float y = 2.0f * (q.x * q.y + q.w * q.z);
  float x = q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z;
  if (std::fabs(x) <= kEpsilon && std::fabs(y) <= kEpsilon)
    return 0.0f;
  return std::atan2(y, x);
}

/* two quats and a fraction */
template <glm::quat (*F)(const glm::quat &, const glm::quat &, const float &)>
int blend (lua_State *L) {
  // The quats go into locals first because C++ leaves open the order in which a call's arguments
  // are evaluated; this way argument 1 is read before argument 2.
  glm::quat x = glm_checkquat(L, 1);
  glm::quat y = glm_checkquat(L, 2);
  return glm_pushquat(L, F(x, y, glm_readfloat(L, 3)));
}

}  // namespace


int glm_conjugate (lua_State *L) { return glm_pushquat(L, glm::conjugate(glm_checkquat(L, 1))); }
int glm_axis (lua_State *L) { return glm_pushvec<3>(L, glm::axis(glm_checkquat(L, 1))); }
int glm_pitch (lua_State *L) { return pushnumber(L, glm::pitch(glm_checkquat(L, 1))); }
int glm_yaw (lua_State *L) { return pushnumber(L, glm::yaw(glm_checkquat(L, 1))); }
// Argument-dependent lookup also finds GLM's roll template here. The local roll wins because a
// non-template is preferred on an equal match, so it has to stay an ordinary function.
int glm_roll (lua_State *L) { return pushnumber(L, roll(glm_checkquat(L, 1))); }

int glm_angleAxis (lua_State *L) {
  float angle = glm_readfloat(L, 1);
  return glm_pushquat(L, glm::angleAxis(angle, glm_checkvec<3>(L, 2)));
}

int glm_eulerAngles (lua_State *L) {
  glm::quat q = glm_checkquat(L, 1);
  // Assembled from its three parts so that z agrees with glm_roll; glm::eulerAngles would use
  // GLM's own roll.
  return glm_pushvec<3>(L, gVec<3>(glm::pitch(q), glm::yaw(q), roll(q)));
}

int glm_quatLookAtRH (lua_State *L) {
  gVec<3> direction = glm_checkvec<3>(L, 1);
  return glm_pushquat(L, glm::quatLookAtRH(direction, glm_checkvec<3>(L, 2)));
}

int glm_quatLookAtLH (lua_State *L) {
  gVec<3> direction = glm_checkvec<3>(L, 1);
  return glm_pushquat(L, glm::quatLookAtLH(direction, glm_checkvec<3>(L, 2)));
}

int glm_extractRealComponent (lua_State *L) {
  return pushnumber(L, glm::extractRealComponent(glm_checkquat(L, 1)));
}

int glm_fastMix (lua_State *L) { return blend<glm::fastMix<float, glm::defaultp>>(L); }
int glm_shortMix (lua_State *L) { return blend<glm::shortMix<float, glm::defaultp>>(L); }

int glm_intermediate (lua_State *L) {
  glm::quat prev = glm_checkquat(L, 1);
  glm::quat curr = glm_checkquat(L, 2);
  return glm_pushquat(L, glm::intermediate(prev, curr, glm_checkquat(L, 3)));
}

// s1 and s2 are the control quats for q1 and q2, the kind glm_intermediate computes from a key and
// its two neighbours.
int glm_squad (lua_State *L) {
  glm::quat q1 = glm_checkquat(L, 1);
  glm::quat q2 = glm_checkquat(L, 2);
  glm::quat s1 = glm_checkquat(L, 3);
  glm::quat s2 = glm_checkquat(L, 4);
  return glm_pushquat(L, glm::squad(q1, q2, s1, s2, glm_readfloat(L, 5)));
}

int glm_rotation (lua_State *L) {
  gVec<3> orig = glm_checkvec<3>(L, 1);
  return glm_pushquat(L, glm::rotation(orig, glm_checkvec<3>(L, 2)));
}

int glm_quat_identity (lua_State *L) {
  // The constructor takes w first.
  return glm_pushquat(L, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}
