/*
** The transform argument of the primitives' operator_mul: a quat, or a
** matrix of 3 or 4 columns and rows taken as its affine part. Anything else
** is the type error "quat or matrix", another matrix shape "invalid matrix
** dimensions", both on the argument's position.
*/

#ifndef lglm_transform_arg_hpp
#define lglm_transform_arg_hpp

#include <glm/gtc/quaternion.hpp>

#include "lua.h"

#include "geometry/lglm_transform.hpp"
#include "lglm_matrix_args.hpp"
#include "lglm_values.hpp"


struct gTransform {
  const Matrix *matrix;  /* null for a quat */
  glm::quat q;
  glm_geometry::Affine affine;
};

inline gTransform glm_readtransform (lua_State *L, int pos) {
  const TValue *o = gLuaBase::Arg(L, pos);
  gTransform t{nullptr, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), {}};
  if (ttisquat(o)) {
    t.q = glm_toquat(o);
    return t;
  }
  t.matrix = glm_checkrotation(L, pos, glmlabel::quat_or_matrix);
  t.affine.linear = glm_upperleft(t.matrix);
  t.affine.translation = glm::vec3(0.0f);
  if (t.matrix->columns == 4)  /* columns keep four floats whatever the rows */
    t.affine.translation = glm::vec3(t.matrix->m[12], t.matrix->m[13], t.matrix->m[14]);
  return t;
}

#endif
