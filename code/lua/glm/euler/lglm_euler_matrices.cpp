/*
** Rotation matrices from Euler angles: GLM's one-, two- and three-axis
** rotations (one row pair per axis sequence: the long name and its
** alias), the derivatives of the single-axis rotations and the orientate
** family. Every angle is read as a float before the result is written, so
** a bad angle leaves an output matrix untouched.
*/

#define LUA_CORE

#include "lprefix.h"

#include <array>
#include <cstddef>
#include <tuple>

#include <glm/gtx/euler_angles.hpp>

#include "lua.h"
#include "lauxlib.h"

#include "euler/lglm_euler_sequences.hpp"
#include "lglm_base.hpp"
#include "lglm_labels.hpp"
#include "lglm_results.hpp"
#include "lglm_rows.hpp"
#include "lglm_values.hpp"
#include "module/lglm_families.hpp"


namespace {

/* F(t1, ...) of the angles at arguments 1 to Arity, into the output
   matrix after them */
template <auto F, std::size_t Arity>
int anglesmatrix (lua_State *L) {
  std::array<float, Arity> t = glm_readangles<Arity>(L);
  gLuaBase base(L);
  base.idx = static_cast<int>(Arity) + 1;
  return PushMat<4, 4>(base, std::apply(F, t));
}

int orientate2 (lua_State *L) {
  float a = glm_readfloat(L, 1);
  gLuaBase base(L);
  base.idx = 2;
  return PushMat<2, 2>(base, glm::orientate2(a));
}

/* a number (not a boolean) turns about Z; a vector3 is (pitch, roll, yaw) */
int orientate3 (lua_State *L) {
  const TValue *o = gLuaBase::Arg(L, 1);
  glm::mat3 r;
  if (lua_isnumber(L, 1))
    r = glm::orientate3(glm_readfloat(L, 1));
  else if (ttypetag(o) == LUA_VVECTOR3)
    r = glm::orientate3(glm::vec3(glm_tovec<3>(o)));
  else
    return luaL_error(L, "%s or %s expected", glmlabel::number, "vector3");
  gLuaBase base(L);
  base.idx = 2;
  return PushMat<3, 3>(base, r);
}

int orientate4 (lua_State *L) {
  gVec<3> angles = glm_checkvec<3>(L, 1);
  gLuaBase base(L);
  base.idx = 2;
  return PushMat<4, 4>(base, glm::orientate4(glm::vec3(angles)));
}

#define GLM_ROWS(axes, arity) \
  {"eulerAngle" #axes, anglesmatrix<glm::eulerAngle##axes<float>, arity>}, \
  {"euler" #axes, anglesmatrix<glm::eulerAngle##axes<float>, arity>},
constexpr gLuaRow rows[] = {
  {"orientate2", orientate2},
  {"orientate3", orientate3},
  {"orientate4", orientate4},
  {"yawPitchRoll", anglesmatrix<glm::eulerAngleYXZ<float>, 3>},
  {"derivedEulerAngleX", anglesmatrix<glm::derivedEulerAngleX<float>, 2>},
  {"derivedEulerAngleY", anglesmatrix<glm::derivedEulerAngleY<float>, 2>},
  {"derivedEulerAngleZ", anglesmatrix<glm::derivedEulerAngleZ<float>, 2>},
  GLM_EULER_SINGLE(GLM_ROWS)
  GLM_EULER_PAIRS(GLM_ROWS)
  GLM_EULER_REPEATED(GLM_ROWS)
  GLM_EULER_DISTINCT(GLM_ROWS)
};
#undef GLM_ROWS

}  // namespace

const gLuaRows glm_euler_matrix_rows{rows};
