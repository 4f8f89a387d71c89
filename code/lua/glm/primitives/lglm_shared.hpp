/*
** The member functions shared by every primitive made of two vectors of
** one dimension (boxes, segments, lines, rays): one function per
** dimension, registered under the same name in each sub-table that lists
** it, so that segment.equal is the very function aabb.equal.
*/

#ifndef lglm_shared_hpp
#define lglm_shared_hpp

#include "lua.h"

namespace glmshared {

template <int N> int operator_negate (lua_State *L);
template <int N> int operator_add (lua_State *L);
template <int N> int operator_sub (lua_State *L);
template <int N> int operator_equals (lua_State *L);
template <int N> int equal (lua_State *L);
template <int N> int notEqual (lua_State *L);
template <int N> int isinf (lua_State *L);
template <int N> int isnan (lua_State *L);
template <int N> int isfinite (lua_State *L);
template <int N> int centerPoint (lua_State *L);

#define GLM_SHARED_MEMBERS(N) \
  extern template int operator_negate<N> (lua_State *); \
  extern template int operator_add<N> (lua_State *); \
  extern template int operator_sub<N> (lua_State *); \
  extern template int operator_equals<N> (lua_State *); \
  extern template int equal<N> (lua_State *); \
  extern template int notEqual<N> (lua_State *); \
  extern template int isinf<N> (lua_State *); \
  extern template int isnan<N> (lua_State *); \
  extern template int isfinite<N> (lua_State *); \
  extern template int centerPoint<N> (lua_State *);
GLM_SHARED_MEMBERS(2)
GLM_SHARED_MEMBERS(3)
#undef GLM_SHARED_MEMBERS

}  // namespace glmshared

#endif
