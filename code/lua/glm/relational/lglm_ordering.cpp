/*
** Ordering comparisons of numbers, vectors and quats (GLM's vector
** relational functions and the module's unsigned ult and ulte), and the
** reductions all, any and not_ of boolean vectors.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cstdint>
#include <functional>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "relational/lglm_relational_rows.hpp"


namespace {

/* a boolean for numbers, a flag vector for vectors and for quats
   (compared in the stored order w, x, y, z) */
template <typename Compare>
int ordering (lua_State *L) {
  const TValue *a = gLuaBase::Arg(L, 1);
  if (ttisquat(a)) {
    glm_checkvectag(L, 2, LUA_VQUAT);
    const float *x = vvalue(a), *y = vvalue(gLuaBase::Arg(L, 2));
    gBVec<4> r;
    for (int i = 0; i < 4; i++)
      r[i] = Compare{}(x[i], y[i]);
    return glm_pushflags<4>(L, r);
  }
  if (glm_path(a) == gPath::None)
    gLuaBase::TypeError(L, 1, glmlabel::vector_or_quat);
  return glm_dispatch(L,
    [&] {
      double x, y;
      gLuaBase::ReadDouble(L, 1, x);
      gLuaBase::ReadDouble(L, 2, y);
      lua_pushboolean(L, Compare{}(x, y));
      return 1;
    },
    [&](auto N) {
      gVec<N> x = glm_tovec<N>(a), y = glm_checkvec<N>(L, 2);
      gBVec<N> r;
      for (int i = 0; i < N; i++)
        r[i] = Compare{}(x[i], y[i]);
      return glm_pushflags<N>(L, r);
    });
}

/* the same comparison on 64-bit unsigned patterns */
template <typename Compare>
int unsignedordering (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      std::uint64_t x, y;
      gLuaBase::ReadUInt64(L, 1, x);
      gLuaBase::ReadUInt64(L, 2, y);
      lua_pushboolean(L, Compare{}(x, y));
      return 1;
    },
    [&](auto N) {
      gVec<N> x = glm_tovec<N>(gLuaBase::Arg(L, 1)), y = glm_checkvec<N>(L, 2);
      gBVec<N> r;
      for (int i = 0; i < N; i++)
        r[i] = Compare{}(glmconv::truncuint64(x[i]), glmconv::truncuint64(y[i]));
      return glm_pushflags<N>(L, r);
    });
}

/* a component is true unless it is zero (NaN is true); a number is
   truthy unless it is false */
template <bool All>
int reduce (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      lua_pushboolean(L, !ttisfalse(gLuaBase::Arg(L, 1)));
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
      bool result = All;
      for (int i = 0; i < N; i++)
        result = All ? (result && v[i] != 0.0f) : (result || v[i] != 0.0f);
      lua_pushboolean(L, result);
      return 1;
    });
}

int negate (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      lua_pushboolean(L, ttisfalse(gLuaBase::Arg(L, 1)));
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
      gBVec<N> r;
      for (int i = 0; i < N; i++)
        r[i] = v[i] == 0.0f;
      return glm_pushflags<N>(L, r);
    });
}

constexpr gLuaRow rows[] = {
  {"all", reduce<true>},
  {"any", reduce<false>},
  {"not_", negate},
  {"greaterThan", ordering<std::greater<>>},
  {"greaterThanEqual", ordering<std::greater_equal<>>},
  {"lessThan", ordering<std::less<>>},
  {"lessThanEqual", ordering<std::less_equal<>>},
  {"ult", unsignedordering<std::less<>>},
  {"ulte", unsignedordering<std::less_equal<>>},
  {"isgreater", ordering<std::greater<>>},
  {"isgreaterequal", ordering<std::greater_equal<>>},
  {"isless", ordering<std::less<>>},
  {"islessequal", ordering<std::less_equal<>>},
};

}  // namespace

const gLuaRows glm_ordering_rows{rows};
