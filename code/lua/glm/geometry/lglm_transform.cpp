/*
** A box keeps its centre and half extent through a matrix: the centre
** moves as a point and each new half extent is the sum of the absolute
** contributions of the old ones.
*/

#include "geometry/lglm_transform.hpp"

#include <cmath>

namespace glm_geometry {

Box<3> aabb_transform (const Affine &m, const Box<3> &box) {
  const glm::vec3 c = (box.min + box.max) * 0.5f;
  const glm::vec3 h = c - box.min;
  const glm::vec3 centre = m.point(c);
  glm::vec3 half;
  for (int r = 0; r < 3; r++)
    half[r] = std::fabs(m.linear[0][r] * h.x) + std::fabs(m.linear[1][r] * h.y) + std::fabs(m.linear[2][r] * h.z);
  return {centre - half, centre + half};
}

Box<3> aabb_transform (const glm::quat &q, const Box<3> &box) {
  const glm::vec3 centre = q * ((box.min + box.max) * 0.5f);
  const glm::vec3 half = glm::abs(q * (box.max - box.min) * 0.5f);
  return {centre - half, centre + half};
}

Box<2> aabb2d_transform (const glm::mat3 &rotation, const Box<2> &box) {
  Box<2> r{glm::vec2(0.0f), glm::vec2(0.0f)};
  for (int k = 0; k < 2; k++)
    for (int j = 0; j < 2; j++) {
      const float lo = rotation[j][k] * box.min[j], hi = rotation[j][k] * box.max[j];
      r.min[k] += lo < hi ? lo : hi;
      r.max[k] += lo < hi ? hi : lo;
    }
  return r;
}

Line<3> ray_from_pos_dir (const glm::vec3 &p, const glm::vec3 &dir) {
  return {p, dir * (1.0f / glm::length(dir))};
}

Line<3> ray_transform (const glm::quat &q, const Line<3> &ray) {
  return ray_from_pos_dir(q * ray.p, q * ray.dir);
}

Triangle triangle_transform (const glm::quat &q, const Triangle &t) {
  return {q * t.a, q * t.b, q * t.c};
}

Triangle triangle_transform (const Affine &m, const Triangle &t) {
  return {m.point(t.a), m.point(t.b), m.point(t.c)};
}

}  // namespace glm_geometry
