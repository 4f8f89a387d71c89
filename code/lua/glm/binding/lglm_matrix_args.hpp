/*
** How functions take their matrix arguments: any matrix, a square one, one
** with a 3x3 upper-left block, or one of an exact shape (a plain error
** otherwise), and the optional epsilon of the structure tests.
*/

#ifndef lglm_matrix_args_hpp
#define lglm_matrix_args_hpp

#include <glm/gtc/quaternion.hpp>

#include "lua.h"
#include "lauxlib.h"

#include "lglm_base.hpp"
#include "lglm_labels.hpp"
#include "lobject.h"
#include "vecglm.hpp"


/* a matrix at 'pos', else the type error 'label' */
inline const Matrix *glm_checkmatrix (lua_State *L, int pos, const char *label) {
  const TValue *o = gLuaBase::Arg(L, pos);
  if (!ttismatrix(o))
    gLuaBase::TypeError(L, pos, label);
  return matvalue(o);
}

/* a matrix with as many columns as rows, else the type error 'label' */
inline const Matrix *glm_checksquare (lua_State *L, int pos, const char *label) {
  const Matrix *m = glm_checkmatrix(L, pos, label);
  if (m->columns != m->rows)
    gLuaBase::TypeError(L, pos, label);
  return m;
}

/* a matrix of 3 or 4 columns and rows, else the type errors 'label' or
   "invalid matrix dimensions" */
inline const Matrix *glm_checkrotation (lua_State *L, int pos, const char *label) {
  const Matrix *m = glm_checkmatrix(L, pos, label);
  if (m->columns < 3 || m->rows < 3)
    gLuaBase::TypeError(L, pos, glmlabel::invalid_dimensions);
  return m;
}

/* the upper-left 3x3 block of a matrix of 3 or 4 columns and rows */
inline glm::mat3 glm_upperleft (const Matrix *m) {
  glm::mat3 r;
  for (int c = 0; c < 3; c++)
    for (int k = 0; k < 3; k++)
      r[c][k] = m->m[4 * c + k];  /* 3 and 4 rows both keep four-float columns */
  return r;
}

/* a rotation block: the 3x3 block of a matrix (tested first), or the
   rotation of a quat as stored; else the type error "quat or matrix" */
inline glm::mat3 glm_checkrotationblock (lua_State *L, int pos) {
  const TValue *o = gLuaBase::Arg(L, pos);
  if (ttismatrix(o))
    return glm_upperleft(glm_checkrotation(L, pos, glmlabel::quat_or_matrix));
  if (!ttisquat(o))
    gLuaBase::TypeError(L, pos, glmlabel::quat_or_matrix);
  return glm::mat3_cast(vecglm::toquat(vvalue(o)));
}

/* a matrix of exactly C x R, else the plain error */
template <int C, int R>
inline vecglm::Mat<C, R> glm_checkshape (lua_State *L, int pos) {
  const TValue *o = gLuaBase::Arg(L, pos);
  if (!ttismatrix(o) || matvalue(o)->columns != C || matvalue(o)->rows != R)
    luaL_error(L, "%s", glmlabel::invalid_structure);
  return vecglm::load<C, R>(matvalue(o)->m);
}

/* argument 'pos' as an epsilon; nil or absent give 2^-23 */
inline float glm_readepsilon (lua_State *L, int pos) {
  float eps = 1.1920929e-7f;
  if (!ttisnil(gLuaBase::Arg(L, pos)))
    gLuaBase::ReadFloat(L, pos, eps);
  return eps;
}

#endif
