/*
** The math library over vectors: each vector-aware function looks at the
** kind of its first argument only. A number takes Lua's own number form
** (given here as 'numform'), a vector2, vector3 or vector4 the vector form,
** and anything else the function's message error.
*/

#ifndef lmathvec_h
#define lmathvec_h

#include "lauxlib.h"

#define LUAM_VECFUNCS(X) \
  X(abs) X(acos) X(asin) X(atan) X(ceil) X(cos) X(deg) X(exp) X(floor) \
  X(fmod) X(log) X(max) X(min) X(rad) X(sin) X(sqrt) X(tan) X(cosh) \
  X(sinh) X(tanh) X(log10)

/* luaM_<name>(L, numform): the function 'name' over numbers and vectors */
#define LUAM_DECLARE(name) \
  LUAI_FUNC int luaM_##name (lua_State *L, lua_CFunction numform);
LUAM_VECFUNCS(LUAM_DECLARE)
#undef LUAM_DECLARE

/* pow over numbers, vectors and quaternions, and clamp */
LUAI_FUNC int luaM_pow (lua_State *L);
LUAI_FUNC int luaM_clamp (lua_State *L);

/* the number form of 'log': base 10 by log10, any other by division */
LUAI_FUNC int luaM_lognumber (lua_State *L);

#endif
