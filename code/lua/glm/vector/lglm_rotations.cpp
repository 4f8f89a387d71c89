/*
** Rotations and spherical interpolation: rotateX/Y/Z, the nine forms of
** rotate chosen through one table from the kinds of arguments 1 and 2,
** the shortest-arc quaternion between two directions, GLM's orientation
** matrix, and slerp of numbers, vectors and quats.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include <glm/ext/matrix_transform.hpp>
#include <glm/ext/quaternion_common.hpp>
#include <glm/ext/quaternion_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/matrix_transform_2d.hpp>
#include <glm/gtx/quaternion.hpp>
#include <glm/gtx/rotate_vector.hpp>
#include <glm/gtx/transform.hpp>

#include "lua.h"
#include "lauxlib.h"

#include "lglm_dispatch.hpp"
#include "lglm_results.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

/* rotateX, rotateY, rotateZ of a vector3 or vector4 (w passes) */
template <int Axis>
int rotateaxis (lua_State *L) {
  auto turn = [](const auto &v, float a) {
    if constexpr (Axis == 0) return glm::rotateX(v, a);
    else if constexpr (Axis == 1) return glm::rotateY(v, a);
    else return glm::rotateZ(v, a);
  };
  const TValue *o = gLuaBase::Arg(L, 1);
  if (ttypetag(o) == LUA_VVECTOR3) {
    glm::vec3 v = glm_tovec<3>(o);
    return glm_pushvec<3>(L, turn(v, glm_readfloat(L, 2)));
  }
  if (ttypetag(o) != LUA_VVECTOR4)
    return luaL_error(L, "%s or %s expected", "vector3", "vector4");
  glm::vec4 v = glm_tovec<4>(o);
  return glm_pushvec<4>(L, turn(v, glm_readfloat(L, 2)));
}

/* the forms of rotate */
int anglematrix (lua_State *L) {
  float angle = glm_readfloat(L, 1);
  glm::vec3 axis = glm_checkvec<3>(L, 2);
  gLuaBase base(L);
  base.idx = 3;
  return PushMat<4, 4>(base, glm::rotate(angle, axis));
}

int vector2 (lua_State *L) {
  glm::vec2 v = glm_tovec<2>(gLuaBase::Arg(L, 1));
  return glm_pushvec<2>(L, glm::rotate(v, glm_readfloat(L, 2)));
}

int matrix3 (lua_State *L) {
  glm::mat3 m = vecglm::load<3, 3>(matvalue(gLuaBase::Arg(L, 1))->m);
  float angle = glm_readfloat(L, 2);
  gLuaBase base(L);
  base.idx = 3;
  return PushMat<3, 3>(base, glm::rotate(m, angle));
}

int matrix4 (lua_State *L) {
  glm::mat4 m = vecglm::load<4, 4>(matvalue(gLuaBase::Arg(L, 1))->m);
  float angle = glm_readfloat(L, 2);
  glm::vec3 axis = glm_checkvec<3>(L, 3);
  gLuaBase base(L);
  base.idx = 4;
  return PushMat<4, 4>(base, glm::rotate(m, angle, axis));
}

template <int N>
int vectoraxis (lua_State *L) {
  gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
  float angle = glm_readfloat(L, 2);
  glm::vec3 axis = glm_checkvec<3>(L, 3);
  return glm_pushvec<N>(L, glm::rotate(v, angle, axis));
}

int quatangle (lua_State *L) {
  glm::quat q = glm_toquat(gLuaBase::Arg(L, 1));
  float angle = glm_readfloat(L, 2);
  glm::vec3 axis = glm_checkvec<3>(L, 3);
  return glm_pushquat(L, glm::rotate(q, angle, axis));
}

/* a direction (vector3) or a point (vector4, w passing) turned by a quat;
   the point through the vector3 product, GLM's four-lane quat-vec4
   product not compiling with aligned types */
template <int N>
int quatvector (lua_State *L) {
  glm::quat q = glm_toquat(gLuaBase::Arg(L, 1));
  gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 2));
  glm::vec3 r = glm::rotate(q, glm::vec3(v.x, v.y, v.z));
  if constexpr (N == 3)
    return glm_pushvec<3>(L, r);
  else
    return glm_pushvec<4>(L, glm::vec4(r, v.w));
}

/* the kinds that choose a form */
enum class Kind { Number, Vector2, Vector3, Vector4, Quat, Matrix3, Matrix4, Other, Any };

Kind kindof (const TValue *o) {
  switch (ttypetag(o)) {
    case LUA_VNUMINT: case LUA_VNUMFLT: return Kind::Number;
    case LUA_VVECTOR2: return Kind::Vector2;
    case LUA_VVECTOR3: return Kind::Vector3;
    case LUA_VVECTOR4: return Kind::Vector4;
    case LUA_VQUAT: return Kind::Quat;
    case LUA_VMATRIX: {
      const Matrix *m = matvalue(o);
      if (m->columns == 3 && m->rows == 3)
        return Kind::Matrix3;
      return m->columns == 4 && m->rows == 4 ? Kind::Matrix4 : Kind::Other;
    }
    default: return Kind::Other;
  }
}

struct RotateForm {
  Kind first, second;
  lua_CFunction form;
};

/* argument 1's kind (false, true and strings read as an angle count as a
   number there), and for a quat argument 2's kind */
constexpr RotateForm rotateforms[] = {
  {Kind::Number, Kind::Any, anglematrix},
  {Kind::Vector2, Kind::Any, vector2},
  {Kind::Matrix3, Kind::Any, matrix3},
  {Kind::Matrix4, Kind::Any, matrix4},
  {Kind::Vector3, Kind::Any, vectoraxis<3>},
  {Kind::Vector4, Kind::Any, vectoraxis<4>},
  {Kind::Quat, Kind::Number, quatangle},
  {Kind::Quat, Kind::Vector3, quatvector<3>},
  {Kind::Quat, Kind::Vector4, quatvector<4>},
};

int rotate (lua_State *L) {
  const TValue *a = gLuaBase::Arg(L, 1);
  Kind first = glm_path(a) == gPath::Number ? Kind::Number : kindof(a);
  Kind second = kindof(gLuaBase::Arg(L, 2));
  for (const RotateForm &f : rotateforms)
    if (f.first == first && (f.second == Kind::Any || f.second == second))
      return f.form(L);
  if (first == Kind::Quat)
    return luaL_error(L, "quat-rotate expects: {quat, angle:radians, axis:vec3}, {quat, dir:vec3}, {quat, point:vec4}");
  if (ttismatrix(a))
    gLuaBase::TypeError(L, 1, glmlabel::matrix3_or_matrix4);
  gLuaBase::TypeError(L, 1, glmlabel::vector_or_quat_or_matrix);
}

/* the shortest arc from one direction to another, both made unit first */
int rotateFromTo (lua_State *L) {
  glm::vec3 from = glm_checkvec<3>(L, 1), to = glm_checkvec<3>(L, 2);
  glm::vec3 u = from * (1.0f / glm::length(from)), v = to * (1.0f / glm::length(to));
  return glm_pushquat(L, glm::quat(u, v));
}

int orientation (lua_State *L) {
  glm::vec3 normal = glm_checkvec<3>(L, 1), up = glm_checkvec<3>(L, 2);
  gLuaBase base(L);
  base.idx = 3;
  return PushMat<4, 4>(base, glm::orientation(normal, up));
}

/* (sin((1 - t)θ) x + sin(tθ) y) / sin θ, or the linear mix above the threshold */
template <typename T, typename V>
V sphericalmix (const V &x, const V &y, T c, T t, T threshold) {
  if (c > threshold)
    return x * (T(1) - t) + y * t;
  T theta = std::acos(c);
  return x * (std::sin((T(1) - t) * theta) / std::sin(theta)) + y * (std::sin(t * theta) / std::sin(theta));
}

int slerp (lua_State *L) {
  const TValue *o = gLuaBase::Arg(L, 1);
  if (ttisquat(o)) {
    glm::quat x = glm_toquat(o), y = glm_checkquat(L, 2);
    return glm_pushquat(L, glm::slerp(x, y, glm_readfloat(L, 3)));
  }
  if (glm_path(o) == gPath::None)
    gLuaBase::TypeError(L, 1, glmlabel::vector_or_quat);
  return glm_dispatch(L,
    [&] {
      auto [x, y, t] = glm_readdoubles<3>(L);
      lua_pushnumber(L, sphericalmix(x, y, x * y, t, 1.0 - 2.220446049250313e-16));
      return 1;
    },
    [&](auto N) {
      gVec<N> x = glm_tovec<N>(o), y = glm_checkvec<N>(L, 2);
      float t = glm_readfloat(L, 3);
      return glm_pushvec<N>(L, sphericalmix(x, y, glm::dot(x, y), t, 1.0f - 1.1920929e-7f));
    });
}

constexpr gLuaRow rows[] = {
  {"rotateX", rotateaxis<0>},
  {"rotateY", rotateaxis<1>},
  {"rotateZ", rotateaxis<2>},
  {"slerp", slerp},
  {"rotate", rotate},
  {"rotateFromTo", rotateFromTo},
  {"orientation", orientation},
};

}  // namespace

const gLuaRows glm_rotation_rows{rows};
