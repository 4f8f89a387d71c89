/*
** Triangle routines as plain functions on GLM values: line-triangle
** intersection and the closest points of a point, a line and a segment to
** a triangle. The u and v outputs are the weights of the vertices b and c,
** so the triangle point is a + u (b - a) + v (c - a).
*/

#ifndef lglm_triangle_hpp
#define lglm_triangle_hpp

#include <glm/glm.hpp>

#include "geometry/lglm_shapes.hpp"

namespace glm_geometry {

/* the weights of a, b and c of p, by the areas of its projection along
   the normal's largest axis (non-finite for a degenerate triangle) */
glm::vec3 barycentric_uvw (const Triangle &t, const glm::vec3 &p);

/* the line parameter of the hit, or +inf (u and v written only when the
   determinant is not near zero) */
float intersect_triangle_line (const Triangle &t, const glm::vec3 &p, const glm::vec3 &dir, float &u, float &v);

/* the triangle point nearest to x with its weights (of a, b and c) */
glm::vec3 closest_point_triangle (const Triangle &t, const glm::vec3 &x, float &wa, float &wb, float &wc);

/* the triangle's edge point nearest to a line (dir of unit length), the
   weights of b and c and the line parameter */
glm::vec3 closest_line_triangle (const Triangle &t, const glm::vec3 &p, const glm::vec3 &dir, float &u, float &v, float &lambda);

/* the triangle point nearest to a segment (a, b), the weights of the
   triangle's b and c, and the fraction mu of the segment */
glm::vec3 closest_segment_triangle_edges (const Triangle &t, const glm::vec3 &a, const glm::vec3 &b, float &u, float &v, float &mu);
glm::vec3 closest_segment_triangle (const Triangle &t, const glm::vec3 &a, const glm::vec3 &b, float &u, float &v, float &mu);

}  // namespace glm_geometry

#endif
