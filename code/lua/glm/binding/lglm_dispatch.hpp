/*
** The number-or-vector dispatch of the component-wise functions. Argument
** 1 selects the path: a number (false, true, an integer, a float or a
** non-blob string, read with ReadDouble and computed in double precision)
** or a vector2, vector3 or vector4 (each component in single precision);
** anything else is the type error "number or vector". Further vector
** arguments must have argument 1's exact kind (the same-shape rule).
*/

#ifndef lglm_dispatch_hpp
#define lglm_dispatch_hpp

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "lua.h"

#include "lglm_base.hpp"
#include "lglm_labels.hpp"
#include "lglm_values.hpp"


/* the path argument 1 selects */
enum class gPath { Number, Vector2, Vector3, Vector4, None };

inline gPath glm_path (const TValue *o) {
  switch (ttypetag(o)) {
    case LUA_VFALSE: case LUA_VTRUE: case LUA_VNUMINT: case LUA_VNUMFLT:
    case LUA_VSHRSTR: case LUA_VLNGSTR:
      return gPath::Number;
    case LUA_VVECTOR2: return gPath::Vector2;
    case LUA_VVECTOR3: return gPath::Vector3;
    case LUA_VVECTOR4: return gPath::Vector4;
    default: return gPath::None;
  }
}

/* the numbers at arguments 1 to N, each read with ReadDouble in order */
template <std::size_t N>
inline std::array<double, N> glm_readdoubles (lua_State *L) {
  std::array<double, N> x;
  for (std::size_t i = 0; i < N; i++)
    gLuaBase::ReadDouble(L, static_cast<int>(i) + 1, x[i]);
  return x;
}

/* an optional argument is present unless absent or nil */
inline bool glm_present (lua_State *L, int pos) { return !ttisnil(gLuaBase::Arg(L, pos)); }

/*
** f(N) on a vector path, N the dimension as an integral constant, and
** number() on the number path; the type error otherwise.
*/
template <typename OnNumber, typename OnVector>
int glm_dispatch (lua_State *L, OnNumber &&number, OnVector &&vector) {
  switch (glm_path(gLuaBase::Arg(L, 1))) {
    case gPath::Number: return number();
    case gPath::Vector2: return vector(std::integral_constant<int, 2>{});
    case gPath::Vector3: return vector(std::integral_constant<int, 3>{});
    case gPath::Vector4: return vector(std::integral_constant<int, 4>{});
    default: gLuaBase::TypeError(L, 1, glmlabel::number_or_vector);
  }
}

/*
** The integer-preserving variant: false, true and integers take integer(),
** floats and strings number(); vectors and the type error as above.
*/
template <typename OnInteger, typename OnNumber, typename OnVector>
int glm_dispatch_integer (lua_State *L, OnInteger &&integer, OnNumber &&number, OnVector &&vector) {
  switch (ttypetag(gLuaBase::Arg(L, 1))) {
    case LUA_VFALSE: case LUA_VTRUE: case LUA_VNUMINT: return integer();
    default: return glm_dispatch(L, number, vector);
  }
}

/* the integer-preserving variant whose number paths give argument 1 back
   as read (an integer stays an integer, anything else is a float) */
template <typename OnVector>
int glm_dispatch_asread (lua_State *L, OnVector &&vector) {
  return glm_dispatch_integer(L,
    [&] {
      lua_Integer i;
      gLuaBase::ReadInteger(L, 1, i);
      lua_pushinteger(L, i);
      return 1;
    },
    [&] {
      double x;
      gLuaBase::ReadDouble(L, 1, x);
      lua_pushnumber(L, x);
      return 1;
    },
    vector);
}

/* a number (one scalar for every component, read as a float) or else a
   vector of argument 1's kind at 'pos'; booleans are no numbers here */
template <int N>
inline gVec<N> glm_scalarorvec (lua_State *L, int pos) {
  return lua_isnumber(L, pos) ? gVec<N>(glm_readfloat(L, pos)) : glm_checkvec<N>(L, pos);
}

/*
** The integer division of mod, fmod and the rounding to multiples: with
** argument 1 false, true or an integer and argument 2 an integer, reads
** both into x and y (a divisor of 0 is the argument error "zero") and
** answers true. Argument 1 of those kinds with an argument 2 that is
** neither an integer nor a number (a float or a numeral string) is the
** type error "integer" on argument 1; every other pair answers false and
** takes the float path.
*/
inline bool glm_integerdivision (lua_State *L, lua_Integer &x, lua_Integer &y) {
  const TValue *a = gLuaBase::Arg(L, 1), *b = gLuaBase::Arg(L, 2);
  if (!ttisboolean(a) && !ttisinteger(a))
    return false;
  if (!ttisinteger(b)) {
    if (!ttisfloat(b) && !(ttisstring(b) && lua_isnumber(L, 2)))
      gLuaBase::TypeError(L, 1, "integer");
    return false;
  }
  gLuaBase::ReadInteger(L, 1, x);
  gLuaBase::ReadInteger(L, 2, y);
  if (y == 0)
    gLuaBase::ArgError(L, 2, "zero");
  return true;
}

/* a number-path result by its C++ type: boolean, integer or float */
template <typename T>
inline void glm_pushscalar (lua_State *L, T r) {
  if constexpr (std::is_same_v<T, bool>)
    lua_pushboolean(L, r);
  else if constexpr (std::is_integral_v<T>)
    lua_pushinteger(L, r);
  else
    lua_pushnumber(L, r);
}

/*
** Op::apply(x...) on the Arity arguments read as doubles, and on Arity
** vectors of argument 1's kind: on each float component (PerComponent; a
** boolean result gives 1.0/0.0 components, an integer one its float) or
** on the whole vectors (GLM's vector overload, giving a vector, a number
** or a boolean).
*/
template <typename Op, bool PerComponent, std::size_t... I>
int glm_apply_over (lua_State *L, std::index_sequence<I...>) {
  return glm_dispatch(L,
    [&] {
      double x[sizeof...(I)];
      (gLuaBase::ReadDouble(L, I + 1, x[I]), ...);
      glm_pushscalar(L, Op::apply(x[I]...));
      return 1;
    },
    [&](auto N) {
      const gVec<N> v[sizeof...(I)] = {glm_checkvec<N>(L, I + 1)...};
      if constexpr (PerComponent) {
        if constexpr (std::is_same_v<decltype(Op::apply(v[I][0]...)), bool>) {
          gBVec<N> r;
          for (int i = 0; i < N; i++)
            r[i] = Op::apply(v[I][i]...);
          return glm_pushflags<N>(L, r);
        }
        else {
          gVec<N> r;
          for (int i = 0; i < N; i++)
            r[i] = static_cast<float>(Op::apply(v[I][i]...));
          return glm_pushvec<N>(L, r);
        }
      }
      else {
        auto r = Op::apply(v[I]...);
        if constexpr (std::is_arithmetic_v<decltype(r)>) {
          glm_pushscalar(L, r);
          return 1;
        }
        else
          return glm_pushvec<N>(L, r);
      }
    });
}

template <typename Op, std::size_t Arity = 1>
int glm_componentwise (lua_State *L) {
  return glm_apply_over<Op, true>(L, std::make_index_sequence<Arity>{});
}

template <typename Op, std::size_t Arity = 1>
int glm_overloaded (lua_State *L) {
  return glm_apply_over<Op, false>(L, std::make_index_sequence<Arity>{});
}

#endif
