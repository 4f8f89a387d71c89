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

/* Op::apply(x) for a double, or for each float component */
template <typename Op>
int glm_componentwise (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      double x;
      gLuaBase::ReadDouble(L, 1, x);
      lua_pushnumber(L, Op::apply(x));
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
      for (int i = 0; i < N; i++)
        v[i] = Op::apply(v[i]);
      return glm_pushvec<N>(L, v);
    });
}

#endif
