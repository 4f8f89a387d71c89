/*
** Growing a sphere (vector3 centre) or circle (vector2 centre) until it
** encloses a point, a box's corners or a triangle's vertices: plain
** functions on GLM values.
*/

#ifndef lglm_enclose_hpp
#define lglm_enclose_hpp

#include <glm/glm.hpp>

#include "geometry/lglm_shapes.hpp"

namespace glm_geometry {

/* grows the ball to hold x when |x - c|^2 + slack > r^2 */
template <int D>
void enclose_point (Ball<D> &ball, const glm::vec<D, float, glm::defaultp> &x, float slack);

/* the ball grown to hold the box's corners or the triangle's vertices,
   the farthest first */
template <int D>
Ball<D> enclose_box (const Ball<D> &ball, const Box<D> &box);
Sphere enclose_triangle (const Sphere &sphere, const Triangle &t);

}  // namespace glm_geometry

#endif
