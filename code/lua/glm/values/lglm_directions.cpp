/* The fixed direction vectors, and the family's registration rows. */

#define LUA_CORE

#include "lprefix.h"

#include "lglm_values.hpp"
#include "values/lglm_values_rows.hpp"


namespace {

template <int X, int Y, int Z>
int direction (lua_State *L) {
  return glm_pushvec<3>(L, gVec<3>(static_cast<float>(X), static_cast<float>(Y), static_cast<float>(Z)));
}

constexpr gLuaRow rows[] = {
  {"hash", glm_hash},
  {"unpack", glm_unpack},
  {"up", glm_up},
  {"right", glm_right},
  {"forward", glm_forward},
  {"forwardLH", glm_forwardLH},
  {"forwardRH", glm_forward},
};

}  // namespace


int glm_up (lua_State *L) { return direction<0, 0, 1>(L); }
int glm_right (lua_State *L) { return direction<1, 0, 0>(L); }
int glm_forward (lua_State *L) { return direction<0, 1, 0>(L); }
int glm_forwardLH (lua_State *L) { return direction<0, -1, 0>(L); }

const gLuaRows glm_values_rows{rows};
