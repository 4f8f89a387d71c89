/* The reducing comparisons: one boolean for the whole comparison. */

#define LUA_CORE

#include "lprefix.h"

#include "lglm_relational.hpp"
#include "relational/lglm_relational_rows.hpp"


int glm_allEqual (lua_State *L) { return glm_relational<gEqualTest, gAllFold>(L); }
int glm_anyNotEqual (lua_State *L) { return glm_relational<gNotEqualTest, gAnyFold>(L); }
