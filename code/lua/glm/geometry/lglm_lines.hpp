/*
** Lines, rays and segments against points, each other, boxes, spheres and
** planes, as plain functions on GLM values. A line or ray point is
** p + t dir with dir used as given; a segment point is a (1 - t) + b t.
*/

#ifndef lglm_lines_hpp
#define lglm_lines_hpp

#include <glm/glm.hpp>

#include "geometry/lglm_closest.hpp"
#include "geometry/lglm_shapes.hpp"

namespace glm_geometry {

/* v (1 / |v|): a zero vector gives non-finite components */
template <int D>
inline Vec<D> unit (const Vec<D> &v) { return v * (1.0f / glm::length(v)); }

/* the parameter of the point of the half-line nearest to x: the plain
   projection on dir, clamped at 0 (a NaN projection gives 0) */
template <int D>
inline float halfline_parameter (const Line<D> &line, const Vec<D> &x) {
  float t = glm::dot(line.dir, x - line.p);
  return t > 0.0f ? t : 0.0f;
}

/* a segment's point at fraction t */
template <int D>
inline Vec<D> segment_point (const Segment<D> &s, float t) { return s.a * (1.0f - t) + s.b * t; }

/* the line's point nearest to a ray (d on the line, d2 on the ray) and to
   a segment (d2 its fraction) */
Closest<3> closest_line_ray (const Line<3> &line, const Line<3> &ray);
Closest<3> closest_line_segment (const Line<3> &line, const Segment<3> &segment);

/* the segment's point nearest to a line: d the segment's fraction, d2 the
   line parameter */
template <int D>
Closest<D> closest_segment_line (const Segment<D> &segment, const Line<D> &line);

/*
** The slab test of the line p + t dir against a box on the interval
** [near, far], narrowed axis by axis (x, y, z); false as soon as the
** interval empties before the last axis, or a parallel axis lies outside
** its slab. near and far are left as narrowed where the test stopped.
*/
template <int D>
bool slab_interval (const Box<D> &box, const Line<D> &line, float &near, float &far);

/* the roots t1 <= t2 of |p + t dir - c| = r for a unit dir: 0 (t1 = +inf,
   t2 = -inf), 1 (a tangent, both the same) or 2 */
template <int D>
int line_sphere_roots (const Line<D> &line, const Ball<D> &ball, float &t1, float &t2);

/* the crossing parameter with a plane; false when the line runs parallel
   to it, with t = 0 */
bool line_plane_crossing (const Line<3> &line, const Plane &plane, float &t);

/* whether the point of a line parallel to a plane lies in it */
inline bool in_plane (const glm::vec3 &x, const Plane &plane) {
  return glm::abs(glm::dot(plane.normal, x) - plane.d) < kFloatEpsilon;
}

}  // namespace glm_geometry

#endif
