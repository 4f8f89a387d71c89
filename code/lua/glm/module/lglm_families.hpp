/*
** Every function family's registration rows, in the order the module
** opening walks them.
*/

#ifndef lglm_families_hpp
#define lglm_families_hpp

#include "lglm_rows.hpp"

// Registration order is set by the families array in module/lglm_open.cpp, and these declarations
// have no influence on it. A new family needs a declaration here, a definition in a file that
// includes this header, and an entry in that array.
extern const gLuaRows glm_relational_rows;
extern const gLuaRows glm_values_rows;
// Also declared in matrix/lglm_matrix_rows.hpp, which is allowed as long as both types agree. In
// the families array the constant placeholders come straight after this list.
extern const gLuaRows glm_matrix_arith_rows;
extern const gLuaRows glm_common_rows;
extern const gLuaRows glm_classify_rows;
extern const gLuaRows glm_split_rows;
extern const gLuaRows glm_minmax_rows;
extern const gLuaRows glm_exponential_rows;
extern const gLuaRows glm_geometric_rows;
extern const gLuaRows glm_ordering_rows;
extern const gLuaRows glm_trigonometry_rows;
extern const gLuaRows glm_multiples_rows;
extern const gLuaRows glm_epsilon_rows;
extern const gLuaRows glm_random_rows;
extern const gLuaRows glm_components_rows;
extern const gLuaRows glm_periodic_rows;
extern const gLuaRows glm_special_rows;
extern const gLuaRows glm_reduction_rows;
extern const gLuaRows glm_fast_rows;
extern const gLuaRows glm_easing_rows;
extern const gLuaRows glm_norm_rows;
extern const gLuaRows glm_projection_vector_rows;
extern const gLuaRows glm_angle_rows;
extern const gLuaRows glm_rotation_rows;
extern const gLuaRows glm_transform_rows;
extern const gLuaRows glm_spline_rows;
extern const gLuaRows glm_intersection_rows;
extern const gLuaRows glm_motion_rows;
extern const gLuaRows glm_noise_rows;
extern const gLuaRows glm_colour_rows;
extern const gLuaRows glm_bits_repeated_rows;
extern const gLuaRows glm_bits_rows;
extern const gLuaRows glm_packing_format_rows;
extern const gLuaRows glm_packing_special_rows;
extern const gLuaRows glm_neighbour_rows;
extern const gLuaRows glm_quaternion_rows;
// Defined in matrix/lglm_matrix_rows.cpp, apart from the functions its rows point to.
extern const gLuaRows glm_matrix_rows;
extern const gLuaRows glm_clipspace_rows;
extern const gLuaRows glm_view_rows;
extern const gLuaRows glm_factorisation_rows;
extern const gLuaRows glm_axisangle_rows;
extern const gLuaRows glm_construction_rows;
extern const gLuaRows glm_covariance_rows;
extern const gLuaRows glm_euler_matrix_rows;
extern const gLuaRows glm_euler_quaternion_rows;

/* the geometry sub-tables */
extern const gLuaRows glm_aabb_rows;
// The sub-table lists are reached through pointers in the subtables array, so their addresses can
// be taken before the lists themselves are initialised. Their sizes are read only when the module
// opens.
extern const gLuaRows glm_line_rows;
extern const gLuaRows glm_ray_rows;
extern const gLuaRows glm_segment_rows;
extern const gLuaRows glm_triangle_rows;
extern const gLuaRows glm_sphere_rows;
extern const gLuaRows glm_plane_rows;
extern const gLuaRows glm_aabb2d_rows;
extern const gLuaRows glm_segment2d_rows;
extern const gLuaRows glm_circle_rows;

/* the polygon metatable: the value's own functions, then its queries */
extern const gLuaRows glm_polygon_value_rows;
// Registered into the same metatable after glm_polygon_value_rows, so a name present in both lists
// would end up with the function from this one. Both are stored only when the metatable is first
// created in a Lua state.
extern const gLuaRows glm_polygon_query_rows;

#endif
