/*
** The companions of the Euler matrices: the twelve extractions of angles
** from a rotation (a matrix's 3x3 block or a quat's rotation), and the
** Euler quaternions. Sequences with a repeated axis and those of one or
** two axes cast their rotation matrix; the six with three distinct axes
** form the product of the half-angle quaternions from one table of signs.
*/

#define LUA_CORE

#include "lprefix.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <tuple>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>

#include "lua.h"

#include "euler/lglm_euler_sequences.hpp"
#include "lglm_matrix_args.hpp"
#include "lglm_rows.hpp"
#include "lglm_values.hpp"
#include "module/lglm_families.hpp"


namespace {

using Extraction = void (*)(const glm::mat4 &, float &, float &, float &);

/* the three angles of one sequence from argument 1's rotation */
template <Extraction F>
int extract (lua_State *L) {
  glm::mat4 m(glm_checkrotationblock(L, 1));
  float t1, t2, t3;
  F(m, t1, t2, t3);
  lua_pushnumber(L, t1);
  lua_pushnumber(L, t2);
  lua_pushnumber(L, t3);
  return 3;
}

/* the quaternion of the rotation block of the Euler matrix F */
template <auto F, std::size_t Arity>
int castquat (lua_State *L) {
  return glm_pushquat(L, glm::quat_cast(glm::mat3(std::apply(F, glm_readangles<Arity>(L)))));
}

/*
** A closed formula: the axis of each argument, then the signs of sss in w,
** of B in x, of D in y and of F in z (products named as below).
*/
struct ClosedFormula {
  char axes[3];
  float w, x, y, z;
};

constexpr ClosedFormula closedformulas[] = {
  {{'X', 'Y', 'Z'}, -1, +1, -1, +1},
  {{'X', 'Z', 'Y'}, +1, -1, -1, +1},
  {{'Y', 'X', 'Z'}, +1, +1, -1, -1},
  {{'Y', 'Z', 'X'}, -1, +1, +1, -1},
  {{'Z', 'X', 'Y'}, -1, -1, +1, +1},
  {{'Z', 'Y', 'X'}, +1, -1, +1, -1},
};

template <std::size_t Row>
int closedquat (lua_State *L) {
  constexpr ClosedFormula f = closedformulas[Row];
  std::array<float, 3> t = glm_readangles<3>(L);
  float half[3];  /* about X, Y and Z */
  for (int k = 0; k < 3; k++)
    half[f.axes[k] - 'X'] = t[k] * 0.5f;
  float cx = std::cos(half[0]), cy = std::cos(half[1]), cz = std::cos(half[2]);
  float sx = std::sin(half[0]), sy = std::sin(half[1]), sz = std::sin(half[2]);
  float ccc = cx * cy * cz, sss = sx * sy * sz;
  float A = sx * cy * cz, B = cx * sy * sz, C = cx * sy * cz;
  float D = sx * cy * sz, E = cx * cy * sz, F = sx * sy * cz;
  return glm_pushquat(L, glm::quat(ccc + f.w * sss, A + f.x * B, C + f.y * D, E + f.z * F));
}

#define GLM_EXTRACT_ROW(axes, arity) {"extractEulerAngle" #axes, extract<glm::extractEulerAngle##axes<float>>},
#define GLM_CAST_ROW(axes, arity) {"quatEulerAngle" #axes, castquat<glm::eulerAngle##axes<float>, arity>},
constexpr gLuaRow rows[] = {
  GLM_EULER_REPEATED(GLM_EXTRACT_ROW)
  GLM_EULER_DISTINCT(GLM_EXTRACT_ROW)
  GLM_EULER_SINGLE(GLM_CAST_ROW)
  GLM_EULER_PAIRS(GLM_CAST_ROW)
  GLM_EULER_REPEATED(GLM_CAST_ROW)
  {"quatEulerAngleXYZ", closedquat<0>},
  {"quatEulerAngleXZY", closedquat<1>},
  {"quatEulerAngleYXZ", closedquat<2>},
  {"quatEulerAngleYZX", closedquat<3>},
  {"quatEulerAngleZXY", closedquat<4>},
  {"quatEulerAngleZYX", closedquat<5>},
};
#undef GLM_CAST_ROW
#undef GLM_EXTRACT_ROW

}  // namespace

const gLuaRows glm_euler_quaternion_rows{rows};
