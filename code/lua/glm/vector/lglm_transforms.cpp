/*
** Directions and points through a matrix of 3 or 4 columns and rows (the
** missing homogeneous coordinate is 0 for a direction, 1 for a point) or
** a quat, the perspective division, and GLM's scale, translate and the
** translate-rotate-scale builder.
*/

#define LUA_CORE

#include "lprefix.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/matrix_transform_2d.hpp>
#include <glm/gtx/quaternion.hpp>
#include <glm/gtx/transform.hpp>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_matrix_args.hpp"
#include "lglm_results.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

/* the first three components of GLM's product m · (v, w) for a matrix of
   3 or 4 columns and rows; w is not used by a 3-column matrix */
glm::vec3 transformed (const Matrix *m, const glm::vec3 &v, float w) {
  return vecglm::withshape(m->columns, m->rows, [&](auto C, auto R) {
    if constexpr (C < 3 || R < 3) {
      return glm::vec3(0.0f);  /* refused before: the dimensions check */
    }
    else {
      gVec<C> in;
      for (int i = 0; i < C; i++)
        in[i] = i < 3 ? v[i] : w;
      gVec<R> r = vecglm::load<C, R>(m->m) * in;
      return glm::vec3(r.x, r.y, r.z);
    }
  });
}

template <int W>
int transform (lua_State *L) {
  const TValue *o = gLuaBase::Arg(L, 1);
  if (ttisquat(o)) {
    glm::quat q = glm_toquat(o);
    return glm_pushvec<3>(L, glm::rotate(q, glm::vec3(glm_checkvec<3>(L, 2))));
  }
  const Matrix *m = glm_checkrotation(L, 1, glmlabel::quat_or_matrix);
  return glm_pushvec<3>(L, transformed(m, glm_checkvec<3>(L, 2), static_cast<float>(W)));
}

int transformPosPerspective (lua_State *L) {
  glm::mat4 m = glm_checkshape<4, 4>(L, 1);
  glm::vec3 v = glm_checkvec<3>(L, 2);
  glm::vec4 p = m * glm::vec4(v, 1.0f);
  return glm_pushvec<3>(L, glm::vec3(p) * (1.0f / p.w));
}

/* the 3x3 form with a vector2, the 4x4 form with a vector3, or a vector3
   alone; Builder has the three GLM calls */
template <typename Builder>
int builder (lua_State *L, const char *label) {
  const TValue *o = gLuaBase::Arg(L, 1);
  gLuaBase base(L);
  if (ttismatrix(o) && matvalue(o)->columns == 3 && matvalue(o)->rows == 3) {
    glm::mat3 m = vecglm::load<3, 3>(matvalue(o)->m);
    glm::vec2 v = glm_checkvec<2>(L, 2);
    base.idx = 3;
    return PushMat<3, 3>(base, Builder::build(m, v));
  }
  if (ttismatrix(o) && matvalue(o)->columns == 4 && matvalue(o)->rows == 4) {
    glm::mat4 m = vecglm::load<4, 4>(matvalue(o)->m);
    glm::vec3 v = glm_checkvec<3>(L, 2);
    base.idx = 3;
    return PushMat<4, 4>(base, Builder::build(m, v));
  }
  if (ttypetag(o) != LUA_VVECTOR3)
    gLuaBase::TypeError(L, 1, label);
  base.idx = 2;
  return PushMat<4, 4>(base, Builder::build(glm::mat4(1.0f), glm::vec3(glm_tovec<3>(o))));
}

struct Scale { template <typename M, typename V> static M build (const M &m, const V &v) { return glm::scale(m, v); } };
struct Translate { template <typename M, typename V> static M build (const M &m, const V &v) { return glm::translate(m, v); } };

int scale (lua_State *L) { return builder<Scale>(L, "vector3"); }
int translate (lua_State *L) { return builder<Translate>(L, "vector3 or symmetric matrix"); }

/* translate(t) · rotate(r) · scale(s), the rotation not normalised */
int trs (lua_State *L) {
  glm::vec3 t = glm_checkvec<3>(L, 1);
  glm::quat r = glm_checkquat(L, 2);
  glm::vec3 s = glm_checkvec<3>(L, 3);
  glm::mat3 R = glm::mat3_cast(r);
  glm::mat4 m(glm::vec4(R[0] * s.x, 0.0f), glm::vec4(R[1] * s.y, 0.0f), glm::vec4(R[2] * s.z, 0.0f), glm::vec4(t, 1.0f));
  gLuaBase base(L);
  base.idx = 4;
  return PushMat<4, 4>(base, m);
}

constexpr gLuaRow rows[] = {
  {"transformPos", transform<1>},
  {"transformPosPerspective", transformPosPerspective},
  {"transformDir", transform<0>},
  {"scale", scale},
  {"translate", translate},
  {"trs", trs},
};

}  // namespace

const gLuaRows glm_transform_rows{rows};
