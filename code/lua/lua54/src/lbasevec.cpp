/*
** The base library's constructors of vectors, quaternions and matrices.
** The vector and matrix forms only name a dimension or shape and call the
** math module's constructors; 'qua' (alias 'quat') builds quaternions
** from components, an angle and axis, Euler angles, two directions, a
** quaternion or a rotation matrix.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>
#include <cstring>

#include "lua.h"
#include "lauxlib.h"

#include "lbasevec.h"
#include "lglm_base.hpp"
#include "lglm_construct.hpp"
#include "lobject.h"
#include "lplainfuncs.h"
#include "orbicle.h"
#include "vecglm.hpp"


namespace {

// A template argument bakes the dimension into a separate C function for each name, so no upvalue
// is needed; the unsized names such as 'vec' pass 0.
template <int N> int vec (lua_State *L) { return vec_construct(L, N); }
template <int N> int ivec (lua_State *L) { return ivec_construct(L, N); }
template <int N> int bvec (lua_State *L) { return bvec_construct(L, N); }
// Columns come first, then rows: 'mat2x3' asks for 2 columns of 3 rows.
template <int C, int R> int mat (lua_State *L) { return mat_construct(L, C, R); }


// Takes w first, as scripts write it, and reorders for the record; every quaternion built in this
// file ends here, except one passed through unchanged.
int pushquat (lua_State *L, float w, float x, float y, float z) {
  lua_VecRecord rec = {{x, y, z, w}};  /* records order quaternions x, y, z, w */
  return lua_pushvecrecord(L, &rec, LUA_VQUAT);
}


/* the rotation taking direction u to direction v, normalised */
int fromto (lua_State *L, const glm::vec3 &u, const glm::vec3 &v) {
  float n = std::sqrt(glm::dot(u, u) * glm::dot(v, v));
  // With n = |u||v|, r is n(1 + cos) and the cross product has length n sin, so normalising (r, t)
  // gives the half-angle quaternion without trigonometry. From (1,0,0) to (0,1,0): n = 1, r = 1, t
  // = (0,0,1), len = 1.414, result w = 0.707, z = 0.707, a quarter turn about z.
  float r = n + glm::dot(u, v);
  glm::vec3 t;
  // The cross product vanishes for opposite directions and gives no axis, so a perpendicular of u
  // is used for a half turn. For u = (1,0,0) and v = (-1,0,0), t becomes (0,1,0). Scaling the
  // limit by n keeps the test independent of the vectors' lengths.
  if (r < 9.999999974752427e-07f * n) {  /* opposite directions */
    r = 0.0f;
    t = std::fabs(u.x) > std::fabs(u.z) ? glm::vec3(-u.y, u.x, 0.0f)
                                         : glm::vec3(0.0f, -u.z, u.y);
  }
  else
    t = glm::cross(u, v);
  float len = std::sqrt(r * r + t.x * t.x + t.y * t.y + t.z * t.z);
  // Reached with a zero-length input, where r and t are all zero; the negated test also catches
  // NaN. Both give the identity.
  if (!(len > 0.0f))
    return pushquat(L, 1.0f, 0.0f, 0.0f, 0.0f);
  return pushquat(L, r / len, t.x / len, t.y / len, t.z / len);
}


glm::vec3 tovec3 (const TValue *v) {
  const float *f = vvalue(v);
  return glm::vec3(f[0], f[1], f[2]);
}


int fromquat (lua_State *L, const glm::quat &q) {
  return pushquat(L, q.w, q.x, q.y, q.z);
}


// Dispatches on the type of the first argument, then of the second; extra arguments are ignored.
int qua (lua_State *L) {
  int nargs = lua_gettop(L);
  const TValue *a = gLuaBase::Arg(L, 1);
  const TValue *b = gLuaBase::Arg(L, 2);
  if (nargs == 0)
    return pushquat(L, 1.0f, 0.0f, 0.0f, 0.0f);
  if (ttisnumber(a)) {
    if (ttisnumber(b)) {
      float y = static_cast<float>(luaL_checknumber(L, 3));
      float z = static_cast<float>(luaL_checknumber(L, 4));
      return pushquat(L, static_cast<float>(nvalue(a)), static_cast<float>(nvalue(b)), y, z);
    }
    if (ttisvector3(b)) {  /* angle in degrees, axis not normalised */
      // The half angle goes into w and scales the axis. 90 and (0,0,1) give w = 0.707, z = 0.707;
      // an axis of length 2 doubles z and leaves w alone, so a unit result needs a unit axis.
      float h = static_cast<float>(nvalue(a) * 0.017453292519943295) * 0.5f;
      glm::vec3 axis = tovec3(b) * std::sin(h);
      return pushquat(L, std::cos(h), axis.x, axis.y, axis.z);
    }
    return luaL_error(L, "{w, x, y, z} or {angle, axis} expected");
  }
  if (ttisvector3(a)) {
    if (ttisnumber(b)) {
      glm::vec3 xyz = tovec3(a);
      // In this form w is the last argument, unlike the four-number form, where it is first.
      return pushquat(L, static_cast<float>(nvalue(b)), xyz.x, xyz.y, xyz.z);
    }
    if (nargs == 1)  /* Euler angles in radians */
      return fromquat(L, glm::quat(tovec3(a)));
    if (ttisvector3(b))
      return fromto(L, tovec3(a), tovec3(b));
    return luaL_error(L, "{euler}, {from, to}, or {xyz, w} expected");
  }
  if (ttisquat(a)) {
    lua_pushvalue(L, 1);
    return 1;
  }
  if (ttismatrix(a)) {
    // Only 3x3 and 4x4 convert; a 4x4 contributes its upper-left 3x3 part. A 2x2 gets the message
    // about shapes, and a non-square matrix falls through to the general type error.
    const Matrix *m = matvalue(a);
    if (m->columns == m->rows && m->columns == 3)
      return fromquat(L, glm::quat_cast(vecglm::load<3, 3>(m->m)));
    if (m->columns == m->rows && m->columns == 4)
      return fromquat(L, glm::quat_cast(vecglm::load<4, 4>(m->m)));
    if (m->columns == m->rows)
      return luaL_typeerror(L, 1, "matrix3x3 or matrix4x4");
  }
  return luaL_typeerror(L, 1, "number, vector3, or matrix");
}


const luaL_Reg vector_funcs[] = {
  {"vec", vec<0>}, {"vector", vec<0>},
  {"vec1", vec<1>}, {"vector1", vec<1>},
  {"vec2", vec<2>}, {"vector2", vec<2>},
  {"vec3", vec<3>}, {"vector3", vec<3>},
  {"vec4", vec<4>}, {"vector4", vec<4>},
  {"ivec", ivec<0>}, {"ivec1", ivec<1>}, {"ivec2", ivec<2>},
  {"ivec3", ivec<3>}, {"ivec4", ivec<4>},
  {"bvec", bvec<0>}, {"bvec1", bvec<1>}, {"bvec2", bvec<2>},
  {"bvec3", bvec<3>}, {"bvec4", bvec<4>},
  {"mat", mat<0, 0>},
  {"mat2x2", mat<2, 2>}, {"mat2", mat<2, 2>},
  {"mat2x3", mat<2, 3>}, {"mat2x4", mat<2, 4>}, {"mat3x2", mat<3, 2>},
  {"mat3x3", mat<3, 3>}, {"mat3", mat<3, 3>},
  {"mat3x4", mat<3, 4>}, {"mat4x2", mat<4, 2>}, {"mat4x3", mat<4, 3>},
  {"mat4x4", mat<4, 4>}, {"mat4", mat<4, 4>},
  {"qua", qua}, {"quat", qua},
  {NULL, NULL}
};

}  // namespace


lua_CFunction luaB_vectorconstructor (const char *name) {
  // The scan stops at the NULL entry, so that entry must stay last. Matching is exact and
  // case-sensitive, and an alias yields the same function as its main name.
  for (const luaL_Reg *r = vector_funcs; r->name != NULL; r++) {
    if (std::strcmp(r->name, name) == 0)
      return r->func;
  }
  return NULL;
}


void luaB_setvectorfuncs (lua_State *L) {
  // With no upvalues, luaL_setfuncs leaves the table on top of the stack, where luaB_setvectorops
  // expects to find it.
  luaL_setfuncs(L, vector_funcs, 0);
  luaE_markplain(vector_funcs);
  luaB_setvectorops(L);
}
