/*
** One argument dispatch for the four relational functions. The test
** (equal or not equal) and the fold of the per-component flags (pushed as
** a boolean vector, or reduced with all or any) are the two parameters;
** everything else, the forms, the reading order and the errors, is shared.
*/

#ifndef lglm_relational_hpp
#define lglm_relational_hpp

#include <glm/glm.hpp>
#include <glm/ext/matrix_relational.hpp>
#include <glm/ext/quaternion_relational.hpp>
#include <glm/ext/scalar_relational.hpp>
#include <glm/ext/vector_relational.hpp>
#include <glm/gtc/quaternion.hpp>

#include "lua.h"

#include "lglm_base.hpp"
#include "lglm_labels.hpp"
#include "lglm_results.hpp"
#include "lglm_tolerance.hpp"
#include "lglm_values.hpp"


struct gEqualTest {
  // The type of a third argument picks GLM's overload: none compares exactly, an int counts ULPs,
  // a floating one is an epsilon.
  template <typename... A>
  static auto test (const A &...a) { return glm::equal(a...); }
  // Compared as 64-bit integers: as doubles, 2^53 and 2^53 + 1 would be equal.
  static bool integers (lua_Integer a, lua_Integer b) { return a == b; }
  /* the quaternion's epsilon bound is strict */
  template <int N>
  static gBVec<N> bounded (const gVec<N> &diff, const gVec<N> &e) { return glm::lessThan(diff, e); }
};

struct gNotEqualTest {
  template <typename... A>
  static auto test (const A &...a) { return glm::notEqual(a...); }
  static bool integers (lua_Integer a, lua_Integer b) { return a != b; }
  // Takes the boundary that the equal test leaves out: with a difference and a bound of 0.5,
  // lessThan is false and this is true. A NaN difference makes both false.
  template <int N>
  static gBVec<N> bounded (const gVec<N> &diff, const gVec<N> &e) { return glm::greaterThanEqual(diff, e); }
};


/* the flags as a boolean vector */
struct gEachFold {
  // A lone flag has nothing to fold, so this overload is the same in all three folds.
  static int push (lua_State *L, bool b) { lua_pushboolean(L, b); return 1; }
  template <int N>
  static int push (lua_State *L, const gBVec<N> &b) { return glm_pushflags<N>(L, b); }
};

struct gAllFold {
  static int push (lua_State *L, bool b) { lua_pushboolean(L, b); return 1; }
  // Flags (true, true, false) give false here and true in gAnyFold.
  template <int N>
  static int push (lua_State *L, const gBVec<N> &b) { lua_pushboolean(L, glm::all(b)); return 1; }
};

struct gAnyFold {
  static int push (lua_State *L, bool b) { lua_pushboolean(L, b); return 1; }
  template <int N>
  static int push (lua_State *L, const gBVec<N> &b) { lua_pushboolean(L, glm::any(b)); return 1; }
};


namespace glmrelational {

// Named members fix the order, x first and w last, whatever the order in memory.
inline gVec<4> xyzw (const glm::quat &q) { return gVec<4>(q.x, q.y, q.z, q.w); }

template <typename Test, typename Fold>
int number (lua_State *L) {
  double a, b;
  // The subtype of argument 3 decides its meaning: 1.0 and 1.5 are unequal within 1, a count of
  // ULPs, but equal within 1.0, an epsilon.
  if (ttisinteger(gLuaBase::Arg(L, 3))) {
    std::int32_t ulps;
    gLuaBase::ReadDouble(L, 1, a);
    gLuaBase::ReadDouble(L, 2, b);
    gLuaBase::ReadInt(L, 3, ulps);
    return Fold::push(L, static_cast<bool>(Test::test(a, b, static_cast<int>(ulps))));
  }
  double e;
  gLuaBase::ReadDouble(L, 1, a);
  gLuaBase::ReadDouble(L, 2, b);
  gLuaBase::ReadDouble(L, 3, e);
  return Fold::push(L, static_cast<bool>(Test::test(a, b, e)));
}

template <typename Test, typename Fold, int N>
int vector (gLuaBase &base, const TValue *a) {
  // glm_tovec gets neither state nor position to raise an error with, so the tag of argument 2 has
  // to be checked first.
  glm_checkvectag(base.L, 2, glm_vectag(N));
  gVec<N> x = glm_tovec<N>(a);
  gVec<N> y = glm_tovec<N>(gLuaBase::Arg(base.L, 2));
  gTolerance<N> t = glm_readtolerance<N>(base, 3);
  return Fold::push(base.L, t.apply([&](const auto &...e) { return gBVec<N>(Test::test(x, y, e...)); }));
}

template <typename Test, typename Fold>
int quaternion (gLuaBase &base, const TValue *a) {
  glm_checkvectag(base.L, 2, LUA_VQUAT);
  glm::quat p = glm_toquat(a);
  glm::quat q = glm_toquat(gLuaBase::Arg(base.L, 2));
  gTolerance<4> t = glm_readtolerance<4>(base, 3);
  gBVec<4> r;
  switch (t.kind) {
    case gToleranceKind::Exact: r = Test::test(p, q); break;
    case gToleranceKind::Epsilon: r = Test::test(p, q, t.epsilon); break;
    /* GLM has neither overload for quaternions: compare x, y, z, w */
    case gToleranceKind::Ulps: r = Test::test(xyzw(p), xyzw(q), static_cast<int>(t.ulps)); break;
    // With a bound of 0 even identical components count as unequal.
    case gToleranceKind::Each: r = Test::bounded(glm::abs(xyzw(p) - xyzw(q)), t.each); break;
  }
  return Fold::push(base.L, r);
}

template <typename Test, typename Fold>
int matrix (gLuaBase &base, const Matrix *m) {
  return vecglm::withshape(m->columns, m->rows, [&](auto C, auto R) {
    vecglm::Mat<C, R> x, y;
    mat_checkshape<C, R>(base, 1, x);
    mat_checkshape<C, R>(base, 2, y);
    // GLM compares matrices column by column, so the tolerance and the flags have C entries: four
    // columns by three rows give four flags.
    gTolerance<C> t = glm_readtolerance<C>(base, 3);
    return Fold::push(base.L, t.apply([&](const auto &...e) { return gBVec<C>(Test::test(x, y, e...)); }));
  });
}

}  // namespace glmrelational


template <typename Test, typename Fold>
int glm_relational (lua_State *L) {
  gLuaBase base(L);
  const TValue *a = gLuaBase::Arg(L, 1);
  // The variant tag of argument 1 alone picks the path; the second operand has to follow it.
  switch (ttypetag(a)) {
    // Booleans and integers compare exactly and no tolerance is read: 1 and 2 stay unequal
    // whatever argument 3 holds.
    case LUA_VFALSE: case LUA_VTRUE: case LUA_VNUMINT: {
      lua_Integer x, y;
      gLuaBase::ReadInteger(L, 1, x);
      gLuaBase::ReadInteger(L, 2, y);
      return Fold::push(L, Test::integers(x, y));
    }
    case LUA_VNUMFLT: case LUA_VSHRSTR: case LUA_VLNGSTR:
      return glmrelational::number<Test, Fold>(L);
    case LUA_VVECTOR2: return glmrelational::vector<Test, Fold, 2>(base, a);
    case LUA_VVECTOR3: return glmrelational::vector<Test, Fold, 3>(base, a);
    case LUA_VVECTOR4: return glmrelational::vector<Test, Fold, 4>(base, a);
    case LUA_VQUAT: return glmrelational::quaternion<Test, Fold>(base, a);
    case LUA_VMATRIX: return glmrelational::matrix<Test, Fold>(base, matvalue(a));
    // No return follows, so this relies on TypeError leaving through a Lua error.
    default: gLuaBase::TypeError(L, 1, glmlabel::vector_or_quat);
  }
}

#endif
