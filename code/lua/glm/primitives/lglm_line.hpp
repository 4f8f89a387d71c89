/*
** The line functions that the ray sub-table registers as they are: the
** half-line rules (a parameter clamped at 0) make them fit both.
*/

#ifndef lglm_line_hpp
#define lglm_line_hpp

#include "lua.h"

namespace glmline {

int operator_negate (lua_State *L);
int operator_add (lua_State *L);
int operator_sub (lua_State *L);
int operator_mul (lua_State *L);
int getPoint (lua_State *L);
int closest (lua_State *L);
int contains (lua_State *L);
int containsSegment (lua_State *L);
int distance (lua_State *L);
int distanceSphere (lua_State *L);

}  // namespace glmline

#endif
