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

/* a number (one scalar for every component, read as a float) or else a
   vector of argument 1's kind at 'pos'; booleans are no numbers here */
template <int N>
inline gVec<N> glm_scalarorvec (lua_State *L, int pos) {
  return lua_isnumber(L, pos) ? gVec<N>(glm_readfloat(L, pos)) : glm_checkvec<N>(L, pos);
}

/*
** The integer pair of mod and the rounding to multiples: argument 1 false,
** true or an integer and argument 2 an integer. Argument 1 of those kinds
** with an argument 2 that is neither an integer nor a number (a float or a
** numeral string) is the type error "integer" on argument 1; every other
** pair takes the float path.
*/
inline bool glm_integerpair (lua_State *L) {
  const TValue *a = gLuaBase::Arg(L, 1), *b = gLuaBase::Arg(L, 2);
  if (!ttisboolean(a) && !ttisinteger(a))
    return false;
  if (ttisinteger(b))
    return true;
  if (!ttisfloat(b) && !(ttisstring(b) && lua_isnumber(L, 2)))
    gLuaBase::TypeError(L, 1, "integer");
  return false;
}

/*
** Op::apply(x...) on the Arity arguments read as doubles, or on each float
** component of Arity vectors of argument 1's kind.
*/
template <typename Op, std::size_t... I>
int glm_componentwise_over (lua_State *L, std::index_sequence<I...>) {
  return glm_dispatch(L,
    [&] {
      double x[sizeof...(I)];
      (gLuaBase::ReadDouble(L, I + 1, x[I]), ...);
      lua_pushnumber(L, Op::apply(x[I]...));
      return 1;
    },
    [&](auto N) {
      const gVec<N> v[sizeof...(I)] = {glm_checkvec<N>(L, I + 1)...};
      gVec<N> r;
      for (int i = 0; i < N; i++)
        r[i] = Op::apply(v[I][i]...);
      return glm_pushvec<N>(L, r);
    });
}

/*
** Op::apply(x...) on Arity doubles, or on Arity whole vectors of argument
** 1's kind: for functions whose vector overload is not simply the scalar
** one per component. The result (a number or a vector) is pushed.
*/
template <typename Op, std::size_t... I>
int glm_overloaded_over (lua_State *L, std::index_sequence<I...>) {
  return glm_dispatch(L,
    [&] {
      double x[sizeof...(I)];
      (gLuaBase::ReadDouble(L, I + 1, x[I]), ...);
      lua_pushnumber(L, Op::apply(x[I]...));
      return 1;
    },
    [&](auto N) {
      const gVec<N> v[sizeof...(I)] = {glm_checkvec<N>(L, I + 1)...};
      auto r = Op::apply(v[I]...);
      if constexpr (std::is_arithmetic_v<decltype(r)>) {
        lua_pushnumber(L, r);
        return 1;
      }
      else
        return glm_pushvec<N>(L, r);
    });
}

template <typename Op, std::size_t Arity = 1>
int glm_overloaded (lua_State *L) {
  return glm_overloaded_over<Op>(L, std::make_index_sequence<Arity>{});
}

/*
** Test::test(x...) on Arity numbers (a boolean) or on each component of
** Arity vectors of one kind (a vector of 1.0 and 0.0).
*/
template <typename Test, std::size_t... I>
int glm_predicate_over (lua_State *L, std::index_sequence<I...>) {
  return glm_dispatch(L,
    [&] {
      double x[sizeof...(I)];
      (gLuaBase::ReadDouble(L, I + 1, x[I]), ...);
      lua_pushboolean(L, Test::test(x[I]...));
      return 1;
    },
    [&](auto N) {
      const gVec<N> v[sizeof...(I)] = {glm_checkvec<N>(L, I + 1)...};
      gBVec<N> r;
      for (int i = 0; i < N; i++)
        r[i] = Test::test(v[I][i]...);
      return glm_pushflags<N>(L, r);
    });
}

template <typename Test, std::size_t Arity = 1>
int glm_predicate (lua_State *L) {
  return glm_predicate_over<Test>(L, std::make_index_sequence<Arity>{});
}

template <typename Op, std::size_t Arity = 1>
int glm_componentwise (lua_State *L) {
  return glm_componentwise_over<Op>(L, std::make_index_sequence<Arity>{});
}

#endif
