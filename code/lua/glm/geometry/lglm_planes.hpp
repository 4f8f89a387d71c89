/*
** Plane routines as plain functions on GLM values: the transform by a
** matrix's affine part, the signed distance, the extent rule of the
** signed distances of extended objects, where a line meets the plane, and
** the clipping of a triangle to the plane's positive side. Normals are
** used as given, never normalised.
*/

#ifndef lglm_planes_hpp
#define lglm_planes_hpp

#include <cmath>

#include <glm/glm.hpp>

#include "geometry/lglm_shapes.hpp"

namespace glm_geometry {

/* n . x - d: a true distance only for a unit normal */
inline float signed_distance (const Plane &p, const glm::vec3 &x) { return glm::dot(p.normal, x) - p.d; }

/* x moved along the normal by its signed distance */
inline glm::vec3 plane_project (const Plane &p, const glm::vec3 &x) { return x - p.normal * signed_distance(p, x); }

/*
** The signed distance of an object whose values of n . x - d run from
** smin to smax: 0 when it touches or straddles the plane, else the end
** nearer the plane with its sign.
*/
inline float extent_distance (float smin, float smax) {
  if (smax * smin <= 0.0f)
    return 0.0f;
  return std::fabs(smax) > std::fabs(smin) ? smin : smax;
}

/* the normal through the inverse transpose of 'linear' (its cofactors
   over its determinant, no singularity test); the offset kept, or moved
   by the normal against the inverse of 'linear' applied to 'translation' */
Plane plane_transform (const glm::mat3 &linear, const Plane &p);
Plane plane_transform (const glm::mat3 &linear, const glm::vec3 &translation, const Plane &p);

/*
** Where the line o + t u meets the plane, always with the tolerance 2^-23:
** a direction clear of the plane gives its t; a nearly parallel one (not
** exactly) only a t within 2^-23 of 0; an exactly parallel one t = 0 when
** the line lies in the plane. t = 0 when it does not meet.
*/
bool plane_line_meet (const Plane &p, const glm::vec3 &o, const glm::vec3 &u, float &t);

/* the fraction of an edge from 'from' to 'to' where it meets the plane,
   the rule applied to the unit edge; 0 when it does not meet */
float plane_edge_fraction (const Plane &p, const glm::vec3 &from, const glm::vec3 &to);

/*
** The part of a triangle on the positive side (n . x - d >= 0) as 0, 1
** or 2 triangles in 'out', each keeping the input's orientation; the
** number of vertices written (0, 3 or 6).
*/
int plane_clip_triangle (const Plane &p, const Triangle &t, glm::vec3 out[6]);

}  // namespace glm_geometry

#endif
