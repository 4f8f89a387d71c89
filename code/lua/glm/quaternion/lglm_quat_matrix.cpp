/*
** Quaternion functions between quats and matrices: the rotation casts,
** quat_cast of any matrix with a 3x3 upper-left block, the billboard
** orientations and rotateNormalizedAxis over every shape it takes.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/rotate_normalized_axis.hpp>

#include "lua.h"

#include "lglm_base.hpp"
#include "lglm_labels.hpp"
#include "lglm_matrix_args.hpp"
#include "lglm_orientation.hpp"
#include "lglm_results.hpp"
#include "lglm_values.hpp"
#include "quaternion/lglm_quaternion_rows.hpp"


namespace {

// The handedness only flips the sign of the direction given to glm_billboardmatrix: with the
// object at (0, 0, 5) and the camera at the origin, true passes (0, 0, 5) and false (0, 0, -5).
template <bool RightHanded>
int billboardquat (lua_State *L) {
  gVec<3> object = glm_checkvec<3>(L, 1);
  gVec<3> camera = glm_checkvec<3>(L, 2);
  gVec<3> up = glm_checkvec<3>(L, 3);
  gVec<3> forward = glm_checkvec<3>(L, 4);
  return glm_pushquat(L, glm::quat_cast(glm_billboardmatrix(RightHanded ? object - camera : camera - object, up, forward)));
}

/* GLM's rotation about a normalised axis, applied to the first three
   columns of any 3- or 4-column matrix; a fourth column is kept */
template <int C, int R>
vecglm::Mat<C, R> rotatecolumns (const vecglm::Mat<C, R> &m, float angle, const gVec<3> &axis) {
  float c = std::cos(angle);
  float s = std::sin(angle);
  gVec<3> temp = (1.0f - c) * axis;
  glm::mat3 rot;
  // Column k of rot holds the weights of the old columns in new column k. A quarter turn about (0,
  // 0, 1) has c = 0, s = 1 and temp = (0, 0, 1), so rot has the columns (0, 1, 0), (-1, 0, 0), (0,
  // 0, 1) and the result starts with m[1], -m[0], m[2].
  rot[0][0] = c + temp[0] * axis[0];
  rot[0][1] = 0 + temp[0] * axis[1] + s * axis[2];
  rot[0][2] = 0 + temp[0] * axis[2] - s * axis[1];
  rot[1][0] = 0 + temp[1] * axis[0] - s * axis[2];
  rot[1][1] = c + temp[1] * axis[1];
  rot[1][2] = 0 + temp[1] * axis[2] + s * axis[0];
  rot[2][0] = 0 + temp[2] * axis[0] + s * axis[1];
  rot[2][1] = 0 + temp[2] * axis[1] - s * axis[0];
  rot[2][2] = c + temp[2] * axis[2];
  vecglm::Mat<C, R> result = m;
  // The sums read m and write result, since each new column needs all three old ones.
  for (int k = 0; k < 3; k++)
    result[k] = m[0] * rot[k][0] + m[1] * rot[k][1] + m[2] * rot[k][2];
  return result;
}

}  // namespace


int glm_mat3_cast (lua_State *L) {
  gLuaBase base(L);
  glm::quat q = glm_checkquat(L, 1);
  base.idx = 2;
  return PushMat<3, 3>(base, glm::mat3_cast(q));
}

int glm_mat4_cast (lua_State *L) {
  gLuaBase base(L);
  glm::quat q = glm_checkquat(L, 1);
  base.idx = 2;
  return PushMat<4, 4>(base, glm::mat4_cast(q));
}

int glm_quat_cast (lua_State *L) {
  const TValue *o = gLuaBase::Arg(L, 1);
  if (ttisquat(o))
    return glm_pushquat(L, glm_toquat(o));
  // Only the upper-left 3x3 block reaches GLM, so a translation in a fourth column has no effect.
  return glm_pushquat(L, glm::quat_cast(glm_upperleft(glm_checkrotation(L, 1, glmlabel::quat_or_matrix))));
}

int glm_quatbillboardRH (lua_State *L) { return billboardquat<true>(L); }
int glm_quatbillboardLH (lua_State *L) { return billboardquat<false>(L); }

int glm_rotateNormalizedAxis (lua_State *L) {
  gLuaBase base(L);
  const TValue *o = gLuaBase::Arg(L, 1);
  if (ttisquat(o)) {
    glm::quat q = glm_toquat(o);
    float angle = glm_readfloat(L, 2);
    return glm_pushquat(L, glm::rotateNormalizedAxis(q, angle, glm_checkvec<3>(L, 3)));
  }
  const Matrix *m = glm_checkrotation(L, 1, glmlabel::quat_or_matrix);
  float angle = glm_readfloat(L, 2);
  gVec<3> axis = glm_checkvec<3>(L, 3);
  // withshape turns the run-time shape into a C and R that can serve as template arguments.
  return vecglm::withshape(m->columns, m->rows, [&](auto C, auto R) {
    // Arguments 1 to 3 are the matrix, angle and axis, so the index moves to the first position
    // after them.
    base.idx = 4;
    return PushMat<C, R>(base, rotatecolumns<C, R>(vecglm::load<C, R>(m->m), angle, axis));
  });
}
