/* The component-wise comparisons: one flag per component or column. */

#define LUA_CORE

#include "lprefix.h"

#include "lglm_relational.hpp"
#include "relational/lglm_relational_rows.hpp"


int glm_equal (lua_State *L) { return glm_relational<gEqualTest, gEachFold>(L); }
int glm_notEqual (lua_State *L) { return glm_relational<gNotEqualTest, gEachFold>(L); }
