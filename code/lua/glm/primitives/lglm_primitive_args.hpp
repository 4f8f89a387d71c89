/*
** Geometry primitives as runs of consecutive arguments and results: one
** reader per primitive kind, taking the run that starts at a position and
** returning the plain value the geometry routines take, and one pusher
** per result kind. Vectors must be exactly of the primitive's dimension;
** numbers go through ReadFloat, indices through ReadInt.
*/

#ifndef lglm_primitive_args_hpp
#define lglm_primitive_args_hpp

#include <cstdint>

#include "lua.h"
#include "lauxlib.h"

#include "geometry/lglm_shapes.hpp"
#include "lglm_base.hpp"
#include "lglm_dispatch.hpp"
#include "lglm_values.hpp"


namespace glmarg {

using namespace glm_geometry;

template <int N>
inline Vec<N> vec (lua_State *L, int pos) { return glm_checkvec<N>(L, pos); }

inline float number (lua_State *L, int pos) { return glm_readfloat(L, pos); }

/* an optional number: absent and nil give the default */
inline float number (lua_State *L, int pos, float fallback) {
  return glm_present(L, pos) ? glm_readfloat(L, pos) : fallback;
}

/* optional numbers the function reads for their errors alone */
inline void unused (lua_State *L, int first, int last) {
  for (int pos = first; pos <= last; pos++)
    number(L, pos, 0.0f);
}

inline std::int32_t index (lua_State *L, int pos) {
  std::int32_t i;
  gLuaBase::ReadInt(L, pos, i);
  return i;
}

template <int N>
inline Box<N> box (lua_State *L, int pos) { return {vec<N>(L, pos), vec<N>(L, pos + 1)}; }

template <int N>
inline Segment<N> segment (lua_State *L, int pos) { return {vec<N>(L, pos), vec<N>(L, pos + 1)}; }

template <int N>
inline Line<N> line (lua_State *L, int pos) { return {vec<N>(L, pos), vec<N>(L, pos + 1)}; }

template <int N>
inline Ball<N> ball (lua_State *L, int pos) {
  Vec<N> centre = vec<N>(L, pos);
  return {centre, number(L, pos + 1)};
}

inline Triangle triangle (lua_State *L, int pos) {
  return {vec<3>(L, pos), vec<3>(L, pos + 1), vec<3>(L, pos + 2)};
}

inline Plane plane (lua_State *L, int pos) {
  glm::vec3 normal = vec<3>(L, pos);
  return {normal, number(L, pos + 1)};
}

}  // namespace glmarg


namespace glmres {

using namespace glm_geometry;

inline int push (lua_State *L, float f) { lua_pushnumber(L, f); return 1; }
inline int push (lua_State *L, bool b) { lua_pushboolean(L, b); return 1; }
inline int push (lua_State *L, lua_Integer i) { lua_pushinteger(L, i); return 1; }

template <int N>
inline int push (lua_State *L, const Vec<N> &v) { return glm_pushvec<N>(L, v); }

template <int N>
inline int push (lua_State *L, const Box<N> &b) { return glm_pushvec<N>(L, b.min) + glm_pushvec<N>(L, b.max); }

template <int N>
inline int push (lua_State *L, const Segment<N> &s) { return glm_pushvec<N>(L, s.a) + glm_pushvec<N>(L, s.b); }

template <int N>
inline int push (lua_State *L, const Line<N> &l) { return glm_pushvec<N>(L, l.p) + glm_pushvec<N>(L, l.dir); }

template <int N>
inline int push (lua_State *L, const Ball<N> &b) { return glm_pushvec<N>(L, b.centre) + push(L, b.radius); }

inline int push (lua_State *L, const Plane &p) { return glm_pushvec<3>(L, p.normal) + push(L, p.d); }

/* the results in order; their count */
template <typename... T>
inline int all (lua_State *L, const T &...v) {
  int n = 0;
  ((n += push(L, v)), ...);
  return n;
}

}  // namespace glmres

#endif
