/*
** Closest points between rays, lines and segments, as plain functions on
** GLM values: each returns the point on the first primitive and the
** parameters on both (a ray or line point is start + d × direction, a
** segment point is a + d × (b − a)). Directions are used as given.
*/

#ifndef lglm_closest_hpp
#define lglm_closest_hpp

#include <glm/glm.hpp>

namespace glm_geometry {

template <int D> using Point = glm::vec<D, float, glm::defaultp>;

template <int D>
struct Closest {
  Point<D> point;  /* on the first primitive */
  float d = 0.0f;  /* its parameter there */
  float d2 = 0.0f;  /* the parameter on the second primitive */
};

/* the parameters of the closest points of two infinite lines (0 and 0
   for a direction of length at most 2^-23; d = 0 for parallel lines);
   false when a direction that short left them unsolved */
template <int D>
bool closest_line_line (const Point<D> &p0, const Point<D> &u, const Point<D> &p1, const Point<D> &v, float &d, float &d2);

Closest<3> closest_ray_ray (const Point<3> &p0, const Point<3> &u, const Point<3> &p1, const Point<3> &v);
Closest<3> closest_ray_line (const Point<3> &p0, const Point<3> &u, const Point<3> &p1, const Point<3> &v);
Closest<3> closest_ray_segment (const Point<3> &p0, const Point<3> &u, const Point<3> &a, const Point<3> &b);

template <int D>
Closest<D> closest_segment_segment (const Point<D> &a0, const Point<D> &b0, const Point<D> &a1, const Point<D> &b1);

/* the point of a 2D ray (p, dir) nearest to a 2D segment (a, b); d on the
   ray, d2 the segment's fraction */
Closest<2> closest_segment2d_ray (const Point<2> &p, const Point<2> &dir, const Point<2> &a, const Point<2> &b);

}  // namespace glm_geometry

#endif
