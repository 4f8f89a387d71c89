/*
** Identity, view and orientation matrices, the picking matrix, the
** projection of points between object and window space, and the picking
** ray. lookRotation, billboard and rayPicking are the module's own.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_projection.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "lua.h"
#include "lauxlib.h"

#include "lglm_base.hpp"
#include "lglm_labels.hpp"
#include "lglm_orientation.hpp"
#include "lglm_results.hpp"
#include "lglm_rows.hpp"
#include "lglm_values.hpp"
#include "projection/lglm_projection_rows.hpp"


namespace {

int identity (lua_State *L) {
  gLuaBase base(L);
  lua_Integer columns, rows;
  gLuaBase::ReadInteger(L, 1, columns);
  gLuaBase::ReadInteger(L, 2, rows);
  // The range is checked on the full lua_Integer, before the casts to int below could cut a huge
  // value down to one that looks valid.
  if (columns < 2 || columns > 4 || rows < 2 || rows > 4)
    return luaL_error(L, "%s", glmlabel::invalid_dimensions);
  base.idx = 3;
  // Turns the two run-time sizes into compile-time constants, since PushMat and Mat take theirs as
  // template arguments; the lambda is instantiated for each shape.
  return vecglm::withshape(static_cast<int>(columns), static_cast<int>(rows), [&](auto C, auto R) {
    return PushMat<C, R>(base, vecglm::Mat<C, R>(1.0f));
  });
}

// The GLM function is a template argument, so both handednesses share this reading of eye, center
// and up, with the output matrix at 4.
template <glm::mat4 (*F)(const glm::vec3 &, const glm::vec3 &, const glm::vec3 &)>
int lookat (lua_State *L) {
  gLuaBase base(L);
  gVec<3> eye = glm_checkvec<3>(L, 1);
  gVec<3> center = glm_checkvec<3>(L, 2);
  gVec<3> up = glm_checkvec<3>(L, 3);
  base.idx = 4;
  return PushMat<4, 4>(base, F(eye, center, up));
}

/* columns right, up and the facing axis z (-direction right-handed) */
template <bool RightHanded>
int lookrotation (lua_State *L) {
  gLuaBase base(L);
  gVec<3> direction = glm_checkvec<3>(L, 1);
  gVec<3> up = glm_checkvec<3>(L, 2);
  gVec<3> z = RightHanded ? -direction : direction;
  // Only r is normalised. The direction should arrive with unit length, as z and z x r carry its
  // length into the matrix, and up must not be parallel to it, or r is zero and the division
  // yields NaN. Right-handed, direction (0, 0, -1) with up (0, 1, 0) gives z = (0, 0, 1), r = (1,
  // 0, 0) and so the identity.
  gVec<3> r = glm::cross(up, z);
  r = r * (1.0f / std::sqrt(glm::dot(r, r)));
  base.idx = 3;
  return PushMat<3, 3>(base, glm::mat3(r, glm::cross(z, r), z));
}

template <bool RightHanded>
int billboard (lua_State *L) {
  gLuaBase base(L);
  gVec<3> object = glm_checkvec<3>(L, 1);
  gVec<3> camera = glm_checkvec<3>(L, 2);
  gVec<3> up = glm_checkvec<3>(L, 3);
  gVec<3> forward = glm_checkvec<3>(L, 4);
  base.idx = 5;
  // Handedness only swaps the ends of the vector between object and camera; up and forward are
  // passed on alike.
  return PushMat<3, 3>(base, glm_billboardmatrix(RightHanded ? object - camera : camera - object, up, forward));
}

int pickMatrix (lua_State *L) {
  gLuaBase base(L);
  gVec<2> center = glm_checkvec<2>(L, 1);
  gVec<2> delta = glm_checkvec<2>(L, 2);
  gVec<4> viewport = glm_checkvec<4>(L, 3);
  // Set ahead of the check so that the early identity also goes to the output matrix.
  base.idx = 4;
  /* GLM asserts on an empty region, so a debug build would abort:
     answer its release result, the identity, first */
  if (!(delta.x > 0.0f && delta.y > 0.0f))
    return PushMat<4, 4>(base, glm::mat4(1.0f));
  return PushMat<4, 4>(base, glm::pickMatrix(center, delta, viewport));
}

template <glm::vec3 (*F)(const glm::vec3 &, const glm::mat4 &, const glm::mat4 &, const glm::vec4 &)>
int projectpoint (lua_State *L) {
  gLuaBase base(L);
  gVec<3> point = glm_checkvec<3>(L, 1);
  glm::mat4 model, proj;
  mat_checkshape<4, 4>(base, 2, model);
  mat_checkshape<4, 4>(base, 3, proj);
  gVec<4> viewport = glm_checkvec<4>(L, 4);
  // project and unProject have the same signature, so one wrapper serves both ways. The result is
  // a vector, hence no output matrix is looked for.
  return glm_pushvec<3>(L, F(point, model, proj, viewport));
}

int rayPicking (lua_State *L) {
  gVec<3> direction = glm_checkvec<3>(L, 1);
  gVec<3> up = glm_checkvec<3>(L, 2);
  float a[6];
  for (int i = 0; i < 6; i++)
    gLuaBase::ReadFloat(L, i + 3, a[i]);
  glm::mat4 proj = glm::perspectiveRH_NO(a[0], a[1], a[2], a[3]);
  // With the eye at the origin the view only rotates, so a point brought back through the inverse
  // is itself the direction of the ray.
  glm::mat4 view = glm::lookAtRH(glm::vec3(0.0f), direction, up);
  // a[4] and a[5] are clip coordinates on the far plane, z = 1; y is negated, so a growing a[5]
  // turns the ray away from up. Zero for both returns the normalised direction.
  glm::vec4 w = glm::inverse(proj * view) * glm::vec4(a[4], -a[5], 1.0f, 1.0f);
  gVec<3> xyz(w.x, w.y, w.z);
  // The divide by w.w is left out: for a positive far distance it is a positive factor, which the
  // normalisation removes anyway.
  return glm_pushvec<3>(L, xyz * (1.0f / std::sqrt(glm::dot(xyz, xyz))));
}

// Names without a suffix share the right-handed or the NO function, so lookAt equals lookAtRH and
// project equals projectNO.
constexpr gLuaRow rows[] = {
  {"identity", identity},
  {"lookAt", lookat<glm::lookAtRH<float, glm::defaultp>>},
  {"lookAtLH", lookat<glm::lookAtLH<float, glm::defaultp>>},
  {"lookAtRH", lookat<glm::lookAtRH<float, glm::defaultp>>},
  {"lookRotation", lookrotation<true>},
  {"lookRotationRH", lookrotation<true>},
  {"lookRotationLH", lookrotation<false>},
  {"billboard", billboard<true>},
  {"billboardRH", billboard<true>},
  {"billboardLH", billboard<false>},
  {"pickMatrix", pickMatrix},
  {"project", projectpoint<glm::projectNO<float, float, glm::defaultp>>},
  {"projectNO", projectpoint<glm::projectNO<float, float, glm::defaultp>>},
  {"projectZO", projectpoint<glm::projectZO<float, float, glm::defaultp>>},
  {"unProject", projectpoint<glm::unProjectNO<float, float, glm::defaultp>>},
  {"unProjectNO", projectpoint<glm::unProjectNO<float, float, glm::defaultp>>},
  {"unProjectZO", projectpoint<glm::unProjectZO<float, float, glm::defaultp>>},
  {"rayPicking", rayPicking},
};

}  // namespace

const gLuaRows glm_view_rows{rows};
