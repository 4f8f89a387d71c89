/* The quaternion family's functions and its registration rows. */

#ifndef lglm_quaternion_rows_hpp
#define lglm_quaternion_rows_hpp

#include "lua.h"

#include "lglm_rows.hpp"

// These have external linkage and Lua's C function signature so that the table of rows, built in
// another source file, can take their addresses.
int glm_conjugate (lua_State *L);
int glm_axis (lua_State *L);
int glm_angleAxis (lua_State *L);
int glm_eulerAngles (lua_State *L);
int glm_pitch (lua_State *L);
int glm_yaw (lua_State *L);
int glm_roll (lua_State *L);
int glm_mat3_cast (lua_State *L);
int glm_mat4_cast (lua_State *L);
int glm_quatLookAtRH (lua_State *L);
int glm_quatLookAtLH (lua_State *L);
int glm_quatbillboardRH (lua_State *L);
int glm_quatbillboardLH (lua_State *L);
int glm_extractRealComponent (lua_State *L);
int glm_fastMix (lua_State *L);
int glm_shortMix (lua_State *L);
int glm_intermediate (lua_State *L);
int glm_squad (lua_State *L);
int glm_rotation (lua_State *L);
int glm_quat_cast (lua_State *L);
int glm_quat_identity (lua_State *L);
int glm_rotateNormalizedAxis (lua_State *L);

// The defining file must see this extern: a const object at namespace scope is otherwise local to
// its file, and other files could not link to it.
extern const gLuaRows glm_quaternion_rows;

#endif
