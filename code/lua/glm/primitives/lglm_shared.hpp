/*
** The member functions shared by every primitive made of two vectors of
** one dimension (boxes, segments, lines, rays): one function per
** dimension, registered under the same name in each sub-table that lists
** it, so that segment.equal is the very function aabb.equal. The
** comparisons, tests and moves also serve primitives of K vectors (a
** triangle's three), the tolerance then at position 2K + 1.
*/

#ifndef lglm_shared_hpp
#define lglm_shared_hpp

#include "lua.h"

namespace glmshared {

template <int N> int operator_negate (lua_State *L);
template <int N, int K = 2> int operator_add (lua_State *L);
template <int N, int K = 2> int operator_sub (lua_State *L);
template <int N, int K = 2> int operator_equals (lua_State *L);
template <int N, int K = 2> int equal (lua_State *L);
template <int N, int K = 2> int notEqual (lua_State *L);
template <int N, int K = 2> int isinf (lua_State *L);
template <int N, int K = 2> int isnan (lua_State *L);
template <int N, int K = 2> int isfinite (lua_State *L);
template <int N> int centerPoint (lua_State *L);

#define GLM_SHARED_MEMBERS(N, K) \
  extern template int operator_add<N, K> (lua_State *); \
  extern template int operator_sub<N, K> (lua_State *); \
  extern template int operator_equals<N, K> (lua_State *); \
  extern template int equal<N, K> (lua_State *); \
  extern template int notEqual<N, K> (lua_State *); \
  extern template int isinf<N, K> (lua_State *); \
  extern template int isnan<N, K> (lua_State *); \
  extern template int isfinite<N, K> (lua_State *);
GLM_SHARED_MEMBERS(2, 2)
GLM_SHARED_MEMBERS(3, 2)
GLM_SHARED_MEMBERS(3, 3)
#undef GLM_SHARED_MEMBERS
extern template int operator_negate<2> (lua_State *);
extern template int operator_negate<3> (lua_State *);
extern template int centerPoint<2> (lua_State *);
extern template int centerPoint<3> (lua_State *);

}  // namespace glmshared

#endif
