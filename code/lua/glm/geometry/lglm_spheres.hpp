/*
** Spheres through and around points, as plain functions on GLM values:
** through two points, the smallest around three and four, and the
** smallest around a list by a search over four-point supports.
*/

#ifndef lglm_spheres_hpp
#define lglm_spheres_hpp

#include <cstddef>

#include <glm/glm.hpp>

#include "geometry/lglm_shapes.hpp"

namespace glm_geometry {

/* the midpoint, radius half the distance plus 2^-23; a non-finite
   midpoint gives the zero sphere */
Sphere sphere_through_points (const glm::vec3 &p, const glm::vec3 &q);

/* the weights s, t, u with which a + s A + t B + u C is equidistant from
   a and the three points a + A, a + B, a + C; false for a Gram
   determinant below 2^-23 */
bool sphere_through4 (const glm::vec3 &A, const glm::vec3 &B, const glm::vec3 &C, float &s, float &t, float &u);

Sphere sphere_enclosing3 (const glm::vec3 &a, const glm::vec3 &b, const glm::vec3 &c);
Sphere sphere_enclosing4 (const glm::vec3 &a, const glm::vec3 &b, const glm::vec3 &c, const glm::vec3 &d);

/*
** The smallest sphere around n points. The support search restarts at
** most a bounded number of times; when the bound is reached the sphere
** grows to take in every point it still misses, so it always encloses
** them.
*/
Sphere sphere_optimal_enclosing (const glm::vec3 *points, std::size_t n);

}  // namespace glm_geometry

#endif
