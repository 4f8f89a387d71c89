/*
** The optional tolerance of the module's comparisons, one argument read
** four ways by its kind alone: absent (exact), a float (an epsilon, in
** single precision), an integer (a count of ULPs, its low 32 bits) or a
** vector of the form's dimension (one epsilon per component or column).
** An explicit nil is not absent.
*/

#ifndef lglm_tolerance_hpp
#define lglm_tolerance_hpp

#include <cstdint>

#include "lglm_base.hpp"
#include "lglm_labels.hpp"
#include "lglm_values.hpp"


enum class gToleranceKind { Exact, Epsilon, Ulps, Each };

template <int N>
struct gTolerance {
  gToleranceKind kind = gToleranceKind::Exact;
  float epsilon = 0.0f;
  std::int32_t ulps = 0;
  gVec<N> each{0.0f};

  /* f(), f(epsilon), f(ulps) or f(each), by the reading */
  template <typename F>
  decltype(auto) apply (F &&f) const {
    switch (kind) {
      case gToleranceKind::Epsilon: return f(epsilon);
      case gToleranceKind::Ulps: return f(ulps);
      case gToleranceKind::Each: return f(each);
      default: return f();
    }
  }
};


template <int N>
gTolerance<N> glm_readtolerance (gLuaBase &base, int pos) {
  gTolerance<N> t;
  if (pos > base.Top())
    return t;
  const TValue *o = gLuaBase::Arg(base.L, pos);
  if (ttisfloat(o)) {
    t.kind = gToleranceKind::Epsilon;
    gLuaBase::ReadFloat(base.L, pos, t.epsilon);
  }
  else if (ttisinteger(o)) {
    t.kind = gToleranceKind::Ulps;
    gLuaBase::ReadInt(base.L, pos, t.ulps);
  }
  else if (ttisvector(o) && !ttisquat(o) && vecdim(o) == N) {
    t.kind = gToleranceKind::Each;
    t.each = glm_tovec<N>(o);
  }
  else
    gLuaBase::TypeError(base.L, pos, glmlabel::tolerance);
  return t;
}

#endif
