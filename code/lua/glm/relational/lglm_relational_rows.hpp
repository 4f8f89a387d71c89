/* The relational family's functions and its registration rows. */

#ifndef lglm_relational_rows_hpp
#define lglm_relational_rows_hpp

#include "lua.h"

#include "lglm_rows.hpp"

int glm_equal (lua_State *L);
int glm_notEqual (lua_State *L);
int glm_allEqual (lua_State *L);
int glm_anyNotEqual (lua_State *L);
int glm_to_string (lua_State *L);

extern const gLuaRows glm_relational_rows;
extern const gLuaRows glm_ordering_rows;

#endif
