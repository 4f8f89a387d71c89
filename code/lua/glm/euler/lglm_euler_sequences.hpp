/*
** The Euler axis sequences of the module, each with its number of angles
** (X-macro lists that the matrix and quaternion families both expand), and
** the reading of the angles.
*/

#ifndef lglm_euler_sequences_hpp
#define lglm_euler_sequences_hpp

#include <array>
#include <cstddef>

#include "lua.h"

#include "lglm_base.hpp"

#define GLM_EULER_SINGLE(F) F(X, 1) F(Y, 1) F(Z, 1)
#define GLM_EULER_PAIRS(F) F(XY, 2) F(XZ, 2) F(YX, 2) F(YZ, 2) F(ZX, 2) F(ZY, 2)
#define GLM_EULER_REPEATED(F) F(XYX, 3) F(XZX, 3) F(YXY, 3) F(YZY, 3) F(ZXZ, 3) F(ZYZ, 3)
#define GLM_EULER_DISTINCT(F) F(XYZ, 3) F(XZY, 3) F(YXZ, 3) F(YZX, 3) F(ZXY, 3) F(ZYX, 3)

/* the angles at arguments 1 to Arity, each read as a float */
template <std::size_t Arity>
std::array<float, Arity> glm_readangles (lua_State *L) {
  std::array<float, Arity> t;
  for (std::size_t i = 0; i < Arity; i++)
    gLuaBase::ReadFloat(L, static_cast<int>(i) + 1, t[i]);
  return t;
}

#endif
