/*
** The enclosing steps. A point is held by moving the centre half the gap
** toward it and growing the radius by half the gap plus 2^-23. A point on
** the centre that only the slack counts as outside keeps the centre and
** takes a radius of at least 2^-23: the step would divide by its zero
** distance.
*/

#include "geometry/lglm_enclose.hpp"

#include "geometry/lglm_box.hpp"

#include <algorithm>
#include <cmath>

namespace glm_geometry {

namespace {

constexpr float kEpsilon = 1.1920929e-07f;

/* enclose the points farthest first (ties: the higher index first) */
template <int D, int N>
Ball<D> enclose_points (Ball<D> ball, const glm::vec<D, float, glm::defaultp> (&points)[N]) {
  int order[N];
  float distance[N];
  for (int i = 0; i < N; i++) {
    order[i] = i;
    glm::vec<D, float, glm::defaultp> d = points[i] - ball.centre;
    distance[i] = glm::dot(d, d);
  }
  std::stable_sort(order, order + N, [&](int a, int b) { return distance[a] < distance[b]; });
  for (int i = N - 1; i >= 0; i--)
    enclose_point<D>(ball, points[order[i]], 0.0f);
  return ball;
}

}  // namespace

template <int D>
void enclose_point (Ball<D> &ball, const glm::vec<D, float, glm::defaultp> &x, float slack) {
  glm::vec<D, float, glm::defaultp> delta = x - ball.centre;
  float q = glm::dot(delta, delta);
  if (!(q + slack > ball.radius * ball.radius))
    return;
  float distance = std::sqrt(q);
  if (distance == 0.0f) {
    ball.radius = std::max(ball.radius, kEpsilon);
    return;
  }
  float h = (distance - ball.radius) / 2.0f;
  ball.centre += delta * h / distance;
  ball.radius += h + kEpsilon;
}

template <int D>
Ball<D> enclose_box (const Ball<D> &ball, const Box<D> &box) {
  glm::vec<D, float, glm::defaultp> corners[1 << D];
  for (int i = 0; i < (1 << D); i++)
    corners[i] = box_corner<D>(box, i);
  return enclose_points<D, (1 << D)>(ball, corners);
}

Sphere enclose_triangle (const Sphere &sphere, const Triangle &t) {
  const glm::vec3 vertices[3] = {t.a, t.b, t.c};
  return enclose_points<3, 3>(sphere, vertices);
}

template void enclose_point<2> (Ball<2> &, const glm::vec<2, float, glm::defaultp> &, float);
template void enclose_point<3> (Ball<3> &, const glm::vec<3, float, glm::defaultp> &, float);
template Ball<2> enclose_box<2> (const Ball<2> &, const Box<2> &);
template Ball<3> enclose_box<3> (const Ball<3> &, const Box<3> &);

}  // namespace glm_geometry
