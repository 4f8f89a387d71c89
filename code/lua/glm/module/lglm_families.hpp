/*
** Every function family's registration rows, in the order the module
** opening walks them.
*/

#ifndef lglm_families_hpp
#define lglm_families_hpp

#include "lglm_rows.hpp"

extern const gLuaRows glm_relational_rows;
extern const gLuaRows glm_values_rows;
extern const gLuaRows glm_matrix_arith_rows;
extern const gLuaRows glm_bits_repeated_rows;
extern const gLuaRows glm_bits_rows;
extern const gLuaRows glm_packing_format_rows;
extern const gLuaRows glm_packing_special_rows;
extern const gLuaRows glm_quaternion_rows;

#endif
