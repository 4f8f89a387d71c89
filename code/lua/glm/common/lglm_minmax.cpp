/*
** Picking and blending: min and max (compared as Lua compares, or folded
** over numbers and vectors), fmin and fmax (C99, folded), clamp, mix of
** numbers, vectors, quats and square matrices, and the sign functions.
** Per-component selections are written out, which fixes what a NaN does;
** vector4 selects the other way round, as GLM's four-lane path does.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "lua.h"
#include "lauxlib.h"

#include "lglm_dispatch.hpp"
#include "lglm_results.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

/* a number for the folds: a float, an integer or a numeral string, not a boolean */
bool isnumber (lua_State *L, int pos) { return lua_isnumber(L, pos) != 0; }

[[noreturn]] void foldexpected (lua_State *L, const char *kind) {
  // luaL_error is declared to return an int, so the abort after it is what keeps the noreturn
  // promise in the compiler's eyes.
  luaL_error(L, "%s or %s expected", kind, "number");
  std::abort();  /* not reached: the error unwinds */
}

/* the fold's pick of 'v' over the current 'c', per kind */
template <bool Min, bool FourLanes>
float pick (float c, float v) {
  // Both orders agree on ordinary numbers and part on NaN, where the comparison is false. With
  // four lanes the new value v is then taken, so a later number replaces a NaN and a later NaN
  // replaces a number; otherwise c stays, so only a NaN in the first argument survives.
  if constexpr (FourLanes)
    return Min ? (c < v ? c : v) : (c > v ? c : v);
  else
    return Min ? (v < c ? v : c) : (v > c ? v : c);
}

/* the number and vector folds over arguments 2 to n */
template <typename Combine, typename Component>
int fold (lua_State *L, Combine &&combine, Component &&component) {
  int n = lua_gettop(L);
  return glm_dispatch(L,
    [&] {
      double current;
      gLuaBase::ReadDouble(L, 1, current);
      for (int i = 2; i <= n; i++) {
        // The test comes before the read so that nil or a boolean among the later arguments raises
        // an error.
        if (!isnumber(L, i))
          foldexpected(L, "number");
        double v;
        gLuaBase::ReadDouble(L, i, v);
        current = combine(current, v);
      }
      lua_pushnumber(L, current);
      return 1;
    },
    [&](auto N) {
      gVec<N> current = glm_tovec<N>(gLuaBase::Arg(L, 1));
      for (int i = 2; i <= n; i++) {
        const TValue *o = gLuaBase::Arg(L, i);
        gVec<N> v;
        // A later argument is either a vector of exactly this dimension or a number spread over
        // all components: max of (1, 5, 2) and 3 gives (3, 5, 3).
        if (ttypetag(o) == glm_vectag(N))
          v = glm_tovec<N>(o);
        else if (isnumber(L, i))
          v = gVec<N>(glm_readfloat(L, i));
        else
          foldexpected(L, glmlabel::vector(N));
        for (int k = 0; k < N; k++)
          current[k] = component(N == 4, current[k], v[k]);
      }
      return glm_pushvec<N>(L, current);
    });
}

template <bool Min>
int minmax (lua_State *L) {
  int n = lua_gettop(L);
  if (n < 1)
    gLuaBase::ArgError(L, 1, "value expected");
  const TValue *a = gLuaBase::Arg(L, 1);
  // The winning argument itself is pushed, so its type is kept. The comparison is strict, so the
  // earliest of equals wins: min(2, 2.0) returns the integer 2. Strings compare as text, which
  // makes "10" smaller than "9".
  if (ttisnumber(a) || ttisstring(a)) {  /* Lua's own comparison, blobs too */
    int best = 1;
    for (int i = 2; i <= n; i++) {
      if (Min ? lua_compare(L, i, best, LUA_OPLT) : lua_compare(L, best, i, LUA_OPLT))
        best = i;
    }
    lua_pushvalue(L, best);
    return 1;
  }
  return fold(L,
    [](double c, double v) { return Min ? (v < c ? v : c) : (v > c ? v : c); },
    [](bool four, float c, float v) { return four ? pick<Min, true>(c, v) : pick<Min, false>(c, v); });
}

// Unlike minmax, numbers go straight to the fold and come back as floats: fmax(1, 2) is 2.0.
// std::fmin and std::fmax drop a NaN when the other operand is a number, in either order, so the
// four-lane flag is ignored.
template <bool Min>
int fminmax (lua_State *L) {
  return fold(L,
    [](double c, double v) { return Min ? std::fmin(c, v) : std::fmax(c, v); },
    [](bool, float c, float v) { return Min ? std::fmin(c, v) : std::fmax(c, v); });
}

/* m = lo > x ? lo : x, then hi < m ? hi : m; vector4 the other way round */
template <bool FourLanes, typename T>
T clampone (T x, T lo, T hi) {
  // For a NaN x and lo < hi, the four-lane order yields lo, while the other order lets the NaN
  // through. When lo > hi, both orders return hi for an ordinary x.
  if constexpr (FourLanes) {
    T m = x > lo ? x : lo;
    return m < hi ? m : hi;
  }
  else {
    T m = lo > x ? lo : x;
    return hi < m ? hi : m;
  }
}

int clamp (lua_State *L) {
  const TValue *a = gLuaBase::Arg(L, 1);
  // One bound is enough to set this, and then both are read; with neither, the range is 0 to 1.
  bool bounded = glm_present(L, 2) || glm_present(L, 3);
  if (ttisinteger(a)) {
    lua_Integer x = ivalue(a);
    // The result stays an integer only if x and both bounds are integers, or if no bound is given.
    // clamp(5, 0, 2.5) falls through to the double path and gives 2.5.
    if (ttisinteger(gLuaBase::Arg(L, 2)) && ttisinteger(gLuaBase::Arg(L, 3))) {
      lua_Integer lo = ivalue(gLuaBase::Arg(L, 2)), hi = ivalue(gLuaBase::Arg(L, 3));
      lua_Integer m = x < lo ? lo : x;
      lua_pushinteger(L, hi < m ? hi : m);
      return 1;
    }
    if (!bounded) {
      lua_pushinteger(L, x < 0 ? 0 : (x > 1 ? 1 : x));
      return 1;
    }
  }
  return glm_dispatch(L,
    [&] {
      double x, lo = 0.0, hi = 1.0;
      gLuaBase::ReadDouble(L, 1, x);
      if (bounded) {
        gLuaBase::ReadDouble(L, 2, lo);
        gLuaBase::ReadDouble(L, 3, hi);
      }
      lua_pushnumber(L, clampone<false>(x, lo, hi));
      return 1;
    },
    [&](auto N) {
      gVec<N> x = glm_tovec<N>(a), lo(0.0f), hi(1.0f);
      // Two numbers bound all components alike; otherwise both bounds go through the vector check,
      // so a number cannot be paired with a vector.
      if (bounded && isnumber(L, 2) && isnumber(L, 3)) {
        lo = gVec<N>(glm_readfloat(L, 2));
        hi = gVec<N>(glm_readfloat(L, 3));
      }
      else if (bounded) {
        lo = glm_checkvec<N>(L, 2);
        hi = glm_checkvec<N>(L, 3);
      }
      for (int i = 0; i < N; i++)
        x[i] = clampone<N == 4>(x[i], lo[i], hi[i]);
      return glm_pushvec<N>(L, x);
    });
}

template <int C>
int mixmatrices (gLuaBase &base) {
  lua_State *L = base.L;
  vecglm::Mat<C, C> x, y, w;
  mat_checkshape<C, C>(base, 1, x);
  mat_checkshape<C, C>(base, 2, y);
  // The weight is one number for the whole matrix or a matrix of the same shape with a weight for
  // each element.
  bool scalar = isnumber(L, 3);
  float a = 0.0f;
  if (scalar)
    a = glm_readfloat(L, 3);
  else
    mat_checkshape<C, C>(base, 3, w);
  for (int c = 0; c < C; c++)
    for (int r = 0; r < C; r++) {
      float t = scalar ? a : w[c][r];
      // The weight is not clamped: from 2 to 6, t = 0.25 gives 3 and t = 2 extrapolates to 10.
      x[c][r] = x[c][r] * (1.0f - t) + y[c][r] * t;
    }
  // Argument 4, after the three inputs, is the place for an output matrix. The blend is already
  // complete in x when PushMat runs.
  base.idx = 4;
  return PushMat<C, C>(base, x);
}

int mix (lua_State *L) {
  gLuaBase base(L);
  const TValue *a = gLuaBase::Arg(L, 1);
  if (ttisquat(a)) {
    glm::quat p = glm_toquat(a), q = glm_checkquat(L, 2);
    // glm::mix follows the arc between the quats as they are given; unlike glm::slerp, it does not
    // negate one to take the shorter way.
    return glm_pushquat(L, glm::mix(p, q, glm_readfloat(L, 3)));
  }
  if (ttismatrix(a)) {
    const Matrix *m = matvalue(a);
    // Only square matrices pass, so the column count alone can select the mixmatrices instance.
    if (m->columns != m->rows)
      gLuaBase::TypeError(L, 1, glmlabel::number_or_symmetric_matrix);
    return glm_withdim(m->columns, [&](auto C) { return mixmatrices<C>(base); });
  }
  if (glm_path(a) == gPath::None)
    gLuaBase::TypeError(L, 1, glmlabel::number_or_vector_or_matrix);
  return glm_dispatch(L,
    [&] {
      auto [x, y, t] = glm_readdoubles<3>(L);
      lua_pushnumber(L, x * (1.0 - t) + y * t);
      return 1;
    },
    [&](auto N) {
      gVec<N> x = glm_tovec<N>(a), y = glm_checkvec<N>(L, 2), t;
      t = glm_scalarorvec<N>(L, 3);
      return glm_pushvec<N>(L, x * (1.0f - t) + y * t);
    });
}

/* the sign functions: the number path and each component differ for NaN */
struct sign_op {
  // Each comparison counts as 0 or 1, so -3 gives 0 - 1 = -1, while zero and NaN both give 0.
  template <typename T> static T apply (T x) { return static_cast<T>((T(0) < x) - (x < T(0))); }
};

// Positive says which side zero falls on: signP(0) is 1 and signN(0) is -1. A NaN number gives -1
// in both, but a NaN component gives 0, since both of its comparisons are false.
template <bool Positive>
int signof (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      double x;
      gLuaBase::ReadDouble(L, 1, x);
      lua_pushnumber(L, (Positive ? x >= 0.0 : x > 0.0) ? 1.0 : -1.0);
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
      for (int i = 0; i < N; i++)
        v[i] = Positive ? static_cast<float>((v[i] >= 0.0f) - (v[i] < 0.0f))
                        : static_cast<float>((v[i] > 0.0f) - (v[i] <= 0.0f));
      return glm_pushvec<N>(L, v);
    });
}

// The template flag tells each pair apart: true selects the smaller value for min and fmin, and
// the positive side for signP. sign and signbit are two names for one function.
constexpr gLuaRow rows[] = {
  {"max", minmax<false>},
  {"min", minmax<true>},
  {"fmax", fminmax<false>},
  {"fmin", fminmax<true>},
  {"clamp", clamp},
  {"mix", mix},
  {"sign", glm_componentwise<sign_op>},
  {"signP", signof<true>},
  {"signN", signof<false>},
  {"signbit", glm_componentwise<sign_op>},
};

}  // namespace

const gLuaRows glm_minmax_rows{rows};
