/*
 * Binds Lua names to the functions of lglm_matrix_ops.cpp for the module opening to register, with
 * getColumn and getRow as second names for column and row.
 */
#include "matrix/lglm_matrix_rows.hpp"

namespace {

constexpr gLuaRow rows[] = {
  {"inverse", glm_inverse},
  {"invertible", glm_invertible},
  {"determinant", glm_determinant},
  {"matrixCompMult", glm_matrixCompMult},
  {"outerProduct", glm_outerProduct},
  {"transpose", glm_transpose},
  {"containsProjection", glm_containsProjection},
  {"column", glm_column},
  {"row", glm_row},
  {"getColumn", glm_column},
  {"getRow", glm_row},
  {"affineInverse", glm_affineInverse},
  {"inverseTranspose", glm_inverseTranspose},
};

}  // namespace

const gLuaRows glm_matrix_rows{rows};
