/* The matrix family's functions and its registration rows. */

#ifndef lglm_matrix_rows_hpp
#define lglm_matrix_rows_hpp

#include "lua.h"

#include "lglm_rows.hpp"

// These four arithmetic functions have no entry in glm_matrix_rows, which lists only the functions
// declared after them.
int glm_mat_add (lua_State *L);
int glm_mat_sub (lua_State *L);
int glm_mat_mul (lua_State *L);
int glm_mat_negate (lua_State *L);

int glm_determinant (lua_State *L);
int glm_invertible (lua_State *L);
int glm_inverse (lua_State *L);
int glm_affineInverse (lua_State *L);
int glm_inverseTranspose (lua_State *L);
int glm_transpose (lua_State *L);
int glm_matrixCompMult (lua_State *L);
int glm_outerProduct (lua_State *L);
int glm_column (lua_State *L);
int glm_row (lua_State *L);
int glm_containsProjection (lua_State *L);

// Both lists need these extern declarations, as a const at namespace scope is otherwise private to
// its file.
extern const gLuaRows glm_matrix_arith_rows;
extern const gLuaRows glm_matrix_rows;

#endif
