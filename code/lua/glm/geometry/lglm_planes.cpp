/*
** Plane routines: transforms, where lines and edges meet the plane, and
** the clipping of triangles.
*/

#include "geometry/lglm_planes.hpp"

#include <cmath>

namespace glm_geometry {

/* n times the inverse (GLM's row-vector product), i.e. the inverse
   transpose times n */
Plane plane_transform (const glm::mat3 &linear, const Plane &p) {
  return {p.normal * glm::inverse(linear), p.d};
}

Plane plane_transform (const glm::mat3 &linear, const glm::vec3 &translation, const Plane &p) {
  glm::mat3 inverse = glm::inverse(linear);
  return {p.normal * inverse, p.d + glm::dot(p.normal, inverse * translation)};
}

bool plane_line_meet (const Plane &p, const glm::vec3 &o, const glm::vec3 &u, float &t) {
  const float k = glm::dot(u, p.normal);
  const float along = p.d - glm::dot(o, p.normal);
  if (std::fabs(k) > kFloatEpsilon) {
    t = along / k;
    return true;
  }
  if (k != 0.0f || std::isnan(k)) {
    t = along / k;
    if (std::fabs(t) < kFloatEpsilon)
      return true;
    t = 0.0f;
    return false;
  }
  t = 0.0f;
  return std::fabs(glm::dot(o, p.normal) - p.d) < kFloatEpsilon;
}

float plane_edge_fraction (const Plane &p, const glm::vec3 &from, const glm::vec3 &to) {
  const glm::vec3 edge = to - from;
  const float length = glm::length(edge);
  float t;
  if (!plane_line_meet(p, from, edge * (1.0f / length), t))
    return 0.0f;
  return t / length;
}

int plane_clip_triangle (const Plane &p, const Triangle &t, glm::vec3 out[6]) {
  const glm::vec3 v[3] = {t.a, t.b, t.c};
  bool positive[3];
  int count = 0;
  for (int i = 0; i < 3; i++) {
    positive[i] = signed_distance(p, v[i]) >= 0.0f;
    count += positive[i] ? 1 : 0;
  }
  if (count == 0)
    return 0;
  if (count == 3) {
    for (int i = 0; i < 3; i++)
      out[i] = v[i];
    return 3;
  }
  /* the lone vertex on its side, then the other two in the triangle's
     cyclic order from it */
  int lone = 0;
  while (positive[lone] != (count == 1))
    lone++;
  const glm::vec3 &a = v[lone], &b = v[(lone + 1) % 3], &c = v[(lone + 2) % 3];
  const glm::vec3 ab = a + (b - a) * plane_edge_fraction(p, a, b);
  const glm::vec3 ac = a + (c - a) * plane_edge_fraction(p, a, c);
  if (count == 1) {
    out[0] = a;
    out[1] = ab;
    out[2] = ac;
    return 3;
  }
  /* the quadrilateral ab, b, c, ac split along its diagonal from ab */
  out[0] = ab;
  out[1] = b;
  out[2] = c;
  out[3] = ab;
  out[4] = c;
  out[5] = ac;
  return 6;
}

}  // namespace glm_geometry
