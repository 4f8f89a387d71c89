/*
** The texts of the module's type errors, shared by every function family
** so that one wording reaches scripts everywhere.
*/

#ifndef lglm_labels_hpp
#define lglm_labels_hpp

namespace glmlabel {

inline constexpr const char *number = "number";
inline constexpr const char *quat = "quat";
inline constexpr const char *matrix = "matrix";
inline constexpr const char *number_or_vector = "number or vector";
inline constexpr const char *vector_or_quat = "vector or quat";
inline constexpr const char *quat_or_matrix = "quat or matrix";
inline constexpr const char *vector_or_matrix = "vector or matrix";
inline constexpr const char *number_or_vector_or_matrix = "number or vector or matrix";
inline constexpr const char *vector_or_quat_or_matrix = "vector or quat or matrix";
inline constexpr const char *tolerance = "expected none, number or vector";
inline constexpr const char *vector3_or_quat = "vector3 or quat";
inline constexpr const char *matrix3_or_matrix4 = "matrix3x3 or matrix4x4";
inline constexpr const char *vector3_or_matrix3 = "vector3 or matrix3x3";
inline constexpr const char *symmetric_matrix = "symmetric matrix";
inline constexpr const char *vector_or_symmetric_matrix = "vector or symmetric matrix";
inline constexpr const char *number_or_symmetric_matrix = "number or symmetric matrix";
inline constexpr const char *any_vector = "vector";
inline constexpr const char *invalid_dimensions = "invalid matrix dimensions";

/* the plain error of a matrix operand of the wrong shape */
inline constexpr const char *invalid_structure = "invalid matrix structure";

/* "vector2", "vector3" or "vector4" for a dimension of 2 to 4 */
inline const char *vector (int dim) {
  return dim == 2 ? "vector2" : dim == 3 ? "vector3" : "vector4";
}

}  // namespace glmlabel

#endif
