/* The projection and view family's registration rows. */

#ifndef lglm_projection_rows_hpp
#define lglm_projection_rows_hpp

#include "lglm_rows.hpp"

extern const gLuaRows glm_clipspace_rows;
extern const gLuaRows glm_view_rows;

#endif
