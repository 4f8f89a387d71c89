/* Hashes, direction vectors and unpacking, and their registration rows. */

#ifndef lglm_values_rows_hpp
#define lglm_values_rows_hpp

#include "lua.h"

#include "lglm_rows.hpp"

int glm_hash (lua_State *L);
int glm_unpack (lua_State *L);
int glm_up (lua_State *L);
int glm_right (lua_State *L);
int glm_forward (lua_State *L);
int glm_forwardLH (lua_State *L);

extern const gLuaRows glm_values_rows;

#endif
