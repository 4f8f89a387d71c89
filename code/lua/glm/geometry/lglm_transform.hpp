/*
** Boxes, rays and triangles through a quaternion or a matrix, as plain
** functions on GLM values. A matrix of 3 or 4 columns and rows acts as its
** upper-left 3x3 block plus, with 4 columns, the translation of column 3;
** a fourth row is ignored (no perspective division).
*/

#ifndef lglm_transform_hpp
#define lglm_transform_hpp

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "geometry/lglm_shapes.hpp"

namespace glm_geometry {

struct Affine {
  glm::mat3 linear;
  glm::vec3 translation;

  glm::vec3 point (const glm::vec3 &p) const { return linear * p + translation; }
  glm::vec3 direction (const glm::vec3 &d) const { return linear * d; }
};

/* the affine part of a matrix of 3 or 4 columns and rows */
template <int C, int R>
Affine affine_of (const glm::mat<C, R, float, glm::defaultp> &m) {
  Affine a;
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++)
      a.linear[c][r] = m[c][r];
  a.translation = C == 4 ? glm::vec3(m[C - 1][0], m[C - 1][1], m[C - 1][2]) : glm::vec3(0.0f);
  return a;
}

/* the box around the transformed corners */
Box<3> aabb_transform (const Affine &m, const Box<3> &box);

/* the rotated centre with half the rotated diagonal as the extent: only
   the diagonal is measured, so the box can be smaller than the corners' */
Box<3> aabb_transform (const glm::quat &q, const Box<3> &box);

/* a 2D box through the xy block of a rotation matrix */
Box<2> aabb2d_transform (const glm::mat3 &rotation, const Box<2> &box);

/* the ray with a unit direction: (p, dir (1 / |dir|)) */
Line<3> ray_from_pos_dir (const glm::vec3 &p, const glm::vec3 &dir);

/* the rotated ray, its direction made unit */
Line<3> ray_transform (const glm::quat &q, const Line<3> &ray);

Triangle triangle_transform (const glm::quat &q, const Triangle &t);
Triangle triangle_transform (const Affine &m, const Triangle &t);

}  // namespace glm_geometry

#endif
