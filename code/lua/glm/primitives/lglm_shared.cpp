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

// The pack e takes whatever apply passes for the tolerance, so one lambda serves each kind, and
// the gBVec<N> wrap gives them one return type.
template <int N, typename Test>
gBVec<N> compare (const gTolerance<N> &t, const gVec<N> &a, const gVec<N> &b) {
  return t.apply([&](const auto &...e) { return gBVec<N>(Test::test(a, b, e...)); });
}

template <int N>
gTolerance<N> primitivetolerance (lua_State *L, int pos) {
  gLuaBase base(L);
  gTolerance<N> t = glm_readtolerance<N>(base, pos);
  // An Exact tolerance is replaced here, so equal and notEqual never compare exactly;
  // operator_equals does that. Other kinds pass through unchanged.
  if (t.kind == gToleranceKind::Exact) {
    t.kind = gToleranceKind::Epsilon;
    t.epsilon = glm_geometry::kFloatEpsilon;
  }
  return t;
}

/* K vectors from position 'pos' */
template <int N, int K>
struct Run {
  gVec<N> v[K];

  Run (lua_State *L, int pos) {
    for (int k = 0; k < K; k++)
      v[k] = glmarg::vec<N>(L, pos + k);
  }
};

// Stops at the first component that satisfies f.
template <int N, int K, typename F>
bool anycomponent (const Run<N, K> &r, F &&f) {
  for (int k = 0; k < K; k++)
    for (int i = 0; i < N; i++)
      if (f(r.v[k][i]))
        return true;
  return false;
}

/* every vector pair equal (All) or any pair unequal, looked at in order */
template <int N, int K, typename Test, bool All>
int comparison (lua_State *L) {
  // With K = 2 the operands sit at 1-2 and 3-4 and the tolerance at 5; with K = 3, at 1-3, 4-6 and
  // 7.
  Run<N, K> a(L, 1), b(L, K + 1);
  gTolerance<N> t = primitivetolerance<N>(L, 2 * K + 1);
  for (int k = 0; k < K; k++) {
    gBVec<N> r = compare<N, Test>(t, a.v[k], b.v[k]);
    // The first pair with a differing component settles both forms: equal returns false, notEqual
    // returns true. Only when no pair differs does the loop end and push All.
    if (All ? !glm::all(r) : glm::any(r))
      return glmres::push(L, !All);
  }
  return glmres::push(L, All);
}

template <int N, int K, int Sign>
int move (lua_State *L) {
  Run<N, K> r(L, 1);
  // The offset follows the K vectors, at 3 for a pair.
  gVec<N> v = glmarg::vec<N>(L, K + 1) * static_cast<float>(Sign);
  for (int k = 0; k < K; k++)
    glmres::push(L, r.v[k] + v);
  return K;
}

}  // namespace

template <int N>
int operator_negate (lua_State *L) {
  // Corners (1, 2) and (3, 5) give (-3, -5) and (-1, -2); without the swap the minimum would
  // exceed the maximum.
  auto [p, q] = glmarg::box<N>(L, 1);
  return glmres::all(L, -q, -p);
}

/* moving by +v or -v: the subtraction as the addition of -v is exact */
template <int N, int K>
int operator_add (lua_State *L) { return move<N, K, 1>(L); }

template <int N, int K>
int operator_sub (lua_State *L) { return move<N, K, -1>(L); }

template <int N, int K>
int operator_equals (lua_State *L) {
  // Both runs are read before comparing, so a bad argument raises its error even when earlier
  // vectors differ. A NaN component makes the result false.
  Run<N, K> a(L, 1), b(L, K + 1);
  bool same = true;
  for (int k = 0; k < K; k++)
    same = same && a.v[k] == b.v[k];
  return glmres::push(L, same);
}

template <int N, int K>
int equal (lua_State *L) { return comparison<N, K, gEqualTest, true>(L); }

template <int N, int K>
int notEqual (lua_State *L) { return comparison<N, K, gNotEqualTest, false>(L); }

template <int N, int K>
int isinf (lua_State *L) {
  return glmres::push(L, anycomponent<N, K>(Run<N, K>(L, 1), [](float x) { return std::isinf(x); }));
}

template <int N, int K>
int isnan (lua_State *L) {
  return glmres::push(L, anycomponent<N, K>(Run<N, K>(L, 1), [](float x) { return std::isnan(x); }));
}

template <int N, int K>
int isfinite (lua_State *L) {
  // Looks for a component that is not finite and negates the answer, so one NaN or infinity is
  // enough for false.
  return glmres::push(L, !anycomponent<N, K>(Run<N, K>(L, 1), [](float x) { return !std::isfinite(x); }));
}

template <int N>
int centerPoint (lua_State *L) {
  auto [p, q] = glmarg::box<N>(L, 1);
  return glmres::push(L, (p + q) * 0.5f);
}

// The templates are defined in this source file, so other files can link only to the N and K pairs
// listed below.
#define GLM_SHARED_MEMBERS(N, K) \
  template int operator_add<N, K> (lua_State *); \
  template int operator_sub<N, K> (lua_State *); \
  template int operator_equals<N, K> (lua_State *); \
  template int equal<N, K> (lua_State *); \
  template int notEqual<N, K> (lua_State *); \
  template int isinf<N, K> (lua_State *); \
  template int isnan<N, K> (lua_State *); \
  template int isfinite<N, K> (lua_State *);
GLM_SHARED_MEMBERS(2, 2)
GLM_SHARED_MEMBERS(3, 2)
GLM_SHARED_MEMBERS(3, 3)
#undef GLM_SHARED_MEMBERS
template int operator_negate<2> (lua_State *);
template int operator_negate<3> (lua_State *);
// centerPoint, like operator_negate, always takes two vectors and has no K, so it stays outside
// the macro.
template int centerPoint<2> (lua_State *);
template int centerPoint<3> (lua_State *);

}  // namespace glmshared
