/*
** The shared two-vector members: negation (which swaps the vectors, so a
** box stays a box), moving by a vector, exact and tolerant comparison, the
** finiteness tests and the midpoint. The absent tolerance is 2^-23.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include "lua.h"

#include "relational/lglm_relational.hpp"
#include "lglm_tolerance.hpp"
#include "primitives/lglm_primitive_args.hpp"
#include "primitives/lglm_shared.hpp"


namespace glmshared {

namespace {

template <int N, typename Test>
gBVec<N> compare (const gTolerance<N> &t, const gVec<N> &a, const gVec<N> &b) {
  return t.apply([&](const auto &...e) { return gBVec<N>(Test::test(a, b, e...)); });
}

template <int N>
gTolerance<N> primitivetolerance (lua_State *L) {
  gLuaBase base(L);
  gTolerance<N> t = glm_readtolerance<N>(base, 5);
  if (t.kind == gToleranceKind::Exact) {
    t.kind = gToleranceKind::Epsilon;
    t.epsilon = glm_geometry::kFloatEpsilon;
  }
  return t;
}

template <int N, typename F>
bool anycomponent (const gVec<N> &p, const gVec<N> &q, F &&f) {
  for (int i = 0; i < N; i++)
    if (f(p[i]) || f(q[i]))
      return true;
  return false;
}

}  // namespace

template <int N>
int operator_negate (lua_State *L) {
  auto [p, q] = glmarg::box<N>(L, 1);
  return glmres::all(L, -q, -p);
}

template <int N>
int operator_add (lua_State *L) {
  auto [p, q] = glmarg::box<N>(L, 1);
  gVec<N> v = glmarg::vec<N>(L, 3);
  return glmres::all(L, p + v, q + v);
}

template <int N>
int operator_sub (lua_State *L) {
  auto [p, q] = glmarg::box<N>(L, 1);
  gVec<N> v = glmarg::vec<N>(L, 3);
  return glmres::all(L, p - v, q - v);
}

template <int N>
int operator_equals (lua_State *L) {
  auto [p1, q1] = glmarg::box<N>(L, 1);
  auto [p2, q2] = glmarg::box<N>(L, 3);
  return glmres::push(L, p1 == p2 && q1 == q2);
}

template <int N>
int equal (lua_State *L) {
  auto [p1, q1] = glmarg::box<N>(L, 1);
  auto [p2, q2] = glmarg::box<N>(L, 3);
  gTolerance<N> t = primitivetolerance<N>(L);
  return glmres::push(L, glm::all(compare<N, gEqualTest>(t, p1, p2)) && glm::all(compare<N, gEqualTest>(t, q1, q2)));
}

template <int N>
int notEqual (lua_State *L) {
  auto [p1, q1] = glmarg::box<N>(L, 1);
  auto [p2, q2] = glmarg::box<N>(L, 3);
  gTolerance<N> t = primitivetolerance<N>(L);
  return glmres::push(L, glm::any(compare<N, gNotEqualTest>(t, p1, p2)) || glm::any(compare<N, gNotEqualTest>(t, q1, q2)));
}

template <int N>
int isinf (lua_State *L) {
  auto [p, q] = glmarg::box<N>(L, 1);
  return glmres::push(L, anycomponent<N>(p, q, [](float x) { return std::isinf(x); }));
}

template <int N>
int isnan (lua_State *L) {
  auto [p, q] = glmarg::box<N>(L, 1);
  return glmres::push(L, anycomponent<N>(p, q, [](float x) { return std::isnan(x); }));
}

template <int N>
int isfinite (lua_State *L) {
  auto [p, q] = glmarg::box<N>(L, 1);
  return glmres::push(L, !anycomponent<N>(p, q, [](float x) { return !std::isfinite(x); }));
}

template <int N>
int centerPoint (lua_State *L) {
  auto [p, q] = glmarg::box<N>(L, 1);
  return glmres::push(L, (p + q) * 0.5f);
}

#define GLM_SHARED_MEMBERS(N) \
  template int operator_negate<N> (lua_State *); \
  template int operator_add<N> (lua_State *); \
  template int operator_sub<N> (lua_State *); \
  template int operator_equals<N> (lua_State *); \
  template int equal<N> (lua_State *); \
  template int notEqual<N> (lua_State *); \
  template int isinf<N> (lua_State *); \
  template int isnan<N> (lua_State *); \
  template int isfinite<N> (lua_State *); \
  template int centerPoint<N> (lua_State *);
GLM_SHARED_MEMBERS(2)
GLM_SHARED_MEMBERS(3)
#undef GLM_SHARED_MEMBERS

}  // namespace glmshared
