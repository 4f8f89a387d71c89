/*
** The base library's vector functions: the constructors, the products,
** 'inv', 'slerp' and 'norm', and the vector form of 'table.unpack'.
*/

#ifndef lbasevec_h
#define lbasevec_h

#include "lauxlib.h"

/* vec, vec4, vec3, vec2, vector4, vector3, vector2, quat, dot, cross,
   inv, slerp, norm */
LUAI_DDEC const luaL_Reg luaB_vectorfuncs[];

/* table.unpack(v) of one vector or quaternion: pushes its components and
   returns their count; returns -1 for every other call */
LUAI_FUNC int luaB_unpackvector (lua_State *L);

#endif
