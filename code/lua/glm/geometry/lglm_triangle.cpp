/*
** The triangle routines: the intersection by determinants, the closest
** point by Voronoi regions, the closest edge point to a line or segment
** (edges a->b, b->c, c->a, the first of equal distances kept) with the
** weights of the chosen point by projected areas.
*/

#include "geometry/lglm_triangle.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/lglm_closest.hpp"

namespace glm_geometry {

namespace {

// Geometry queries between a triangle and a point, a line or a segment. The segment query comes
// last in the chain: it tries the plane intersection, and on a miss compares the best edge point
// with the closest points of both segment ends. The line query and the edge query share one
// pattern: solve each edge on its own, measure the three squared distances, keep the smallest and
// convert that point into weights. The functions share no state; results travel through the return
// value and the reference outputs.
constexpr float kEpsilon = 1.1920929e-07f;
constexpr float kOnePlusEpsilon = 1.00000012f;

float length2 (const glm::vec3 &v) { return glm::dot(v, v); }

/* the weights of b and c of a point on the triangle */
void weights (const Triangle &t, const glm::vec3 &p, float &u, float &v) {
  // barycentric_uvw returns the weights in the order a, b, c, so y and z are those of b and c.
  glm::vec3 w = barycentric_uvw(t, p);
  u = w.y;
  v = w.z;
}

/* the edge point nearest to the line (p, dir) and the line parameter */
glm::vec3 edgeline (const glm::vec3 &s, const glm::vec3 &f, const glm::vec3 &p, const glm::vec3 &dir, float &lambda) {
  glm::vec3 F = f - s;
  lambda = 0.0f;
  // A direction or edge of almost no length would make the divisions below meaningless, so the
  // edge's start stands for it with lambda 0.
  if (std::sqrt(glm::dot(dir, dir)) <= kEpsilon || std::sqrt(glm::dot(F, F)) <= kEpsilon || glm::dot(F, F) == 0.0f)
    return s;
  glm::vec3 W = p - s;
  float dF = glm::dot(dir, F), FF = glm::dot(F, F);
  // This is zero when the line is parallel to the edge; lambda then stays 0 and mu below is simply
  // the projection of p onto the edge.
  float den = glm::dot(dir, dir) * FF - dF * dF;
  if (den != 0.0f)
    lambda = (dF * glm::dot(W, F) - glm::dot(W, dir) * FF) / den;
  float mu = (dF * lambda + glm::dot(W, F)) / FF;
  if (mu < 0.0f) {
    // The dot product is a line parameter only because dir has unit length; otherwise it would
    // need dividing by dot(dir, dir).
    lambda = std::max(0.0f, glm::dot(s - p, dir));
    return s;
  }
  if (mu > 1.0f) {
    lambda = std::max(0.0f, glm::dot(f - p, dir));
    return f;
  }
  return (1.0f - mu) * s + mu * f;
}

/* the index of the smallest of three distances, the earlier on ties */
int nearest (const float (&delta)[3]) {
  if (delta[0] <= delta[1] && delta[0] <= delta[2])
    return 0;
  return delta[1] <= delta[2] ? 1 : 2;
}

}  // namespace

glm::vec3 barycentric_uvw (const Triangle &t, const glm::vec3 &p) {
  glm::vec3 m = glm::cross(t.b - t.a, t.c - t.a);
  int i, j;
  float k;
  // Dropping the axis where the normal is largest leaves the 2D projection with the largest area,
  // which keeps the division by it well conditioned.
  if (std::fabs(m.x) >= std::fabs(m.y) && std::fabs(m.x) >= std::fabs(m.z)) {
    i = 1; j = 2; k = 1.0f / m.x;
  }
  else if (std::fabs(m.y) >= std::fabs(m.z)) {
    // With axes x and z kept in this order the projected area has the opposite sign to m.y, hence
    // the minus.
    i = 0; j = 2; k = 1.0f / -m.y;
  }
  else {
    i = 0; j = 1; k = 1.0f / m.z;
  }
  // These are doubled signed areas opposite a and b. For a = (0,0,0), b = (1,0,0), c = (0,1,0) and
  // p = (0.25,0.25,0), nu is 0.5, nv is 0.25 and k is 1, giving the weights (0.5, 0.25, 0.25).
  float nu = (p[i] - t.b[i]) * (t.b[j] - t.c[j]) - (t.b[i] - t.c[i]) * (p[j] - t.b[j]);
  float nv = (p[i] - t.c[i]) * (t.c[j] - t.a[j]) - (t.c[i] - t.a[i]) * (p[j] - t.c[j]);
  float wa = nu * k, wb = nv * k;
  return {wa, wb, 1.0f - wa - wb};
}

float intersect_triangle_line (const Triangle &t, const glm::vec3 &p, const glm::vec3 &dir, float &u, float &v) {
  constexpr float miss = std::numeric_limits<float>::infinity();
  glm::vec3 E1 = t.b - t.a, E2 = t.c - t.a;
  glm::vec3 P = glm::cross(dir, E2);
  float det = glm::dot(E1, P);
  // The determinant vanishes when the line runs parallel to the plane or the triangle has no area.
  // The bound is absolute, so it depends on the lengths of dir and the edges.
  if (std::fabs(det) <= kEpsilon)
    return miss;
  float k = 1.0f / det;
  glm::vec3 T = p - t.a;
  u = glm::dot(T, P) * k;
  glm::vec3 Q = glm::cross(T, E1);
  v = glm::dot(dir, Q) * k;
  // The small slack lets hits on an edge or vertex survive rounding. By now u and v are written,
  // even if the result is a miss.
  if (u < -kEpsilon || u > kOnePlusEpsilon || v < -kEpsilon || u + v > kOnePlusEpsilon)
    return miss;
  // The parameter may be negative, since the line extends both ways; callers restrict the range
  // themselves.
  return glm::dot(E2, Q) * k;
}

glm::vec3 closest_point_triangle (const Triangle &t, const glm::vec3 &x, float &wa, float &wb, float &wc) {
  glm::vec3 AB = t.b - t.a, AC = t.c - t.a;
  float d1 = glm::dot(AB, x - t.a), d2 = glm::dot(AC, x - t.a);
  float d3 = glm::dot(AB, x - t.b), d4 = glm::dot(AC, x - t.b);
  float d5 = glm::dot(AB, x - t.c), d6 = glm::dot(AC, x - t.c);
  // Each value is the signed area of x's projection against one edge, scaled by the triangle's
  // own; zero or less means x lies beyond that edge.
  float va = d3 * d6 - d5 * d4, vb = d5 * d2 - d1 * d6, vc = d1 * d4 - d3 * d2;
  auto set = [&](float a, float b, float c) { wa = a; wb = b; wc = c; };
  if (d1 <= 0.0f && d2 <= 0.0f) {
    set(1.0f, 0.0f, 0.0f);
    return t.a;
  }
  if (d3 >= 0.0f && d4 <= d3) {
    set(0.0f, 1.0f, 0.0f);
    return t.b;
  }
  // The vertex regions of a and b are already excluded. For a = (0,0,0), b = (4,0,0), c = (0,4,0)
  // and x = (1,-1,0), d1 = 4, d3 = -12 and vc = -64, so v = 4/16 and the result is (1,0,0).
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
    float v = d1 / (d1 - d3);
    set(1.0f - v, v, 0.0f);
    return t.a + v * AB;
  }
  if (d6 >= 0.0f && d5 <= d6) {
    set(0.0f, 0.0f, 1.0f);
    return t.c;
  }
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
    float w = d2 / (d2 - d6);
    set(1.0f - w, 0.0f, w);
    return t.a + w * AC;
  }
  if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) {
    float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    set(0.0f, 1.0f - w, w);
    return t.b + w * (t.c - t.b);
  }
  // The projection is inside here; the three values add up to the squared length of cross(AB, AC).
  float k = 1.0f / (va + vb + vc);
  float v = vb * k, w = vc * k;
  set(1.0f - v - w, v, w);
  return t.a + v * AB + w * AC;
}

glm::vec3 closest_line_triangle (const Triangle &t, const glm::vec3 &p, const glm::vec3 &dir, float &u, float &v, float &lambda) {
  const glm::vec3 ends[3][2] = {{t.a, t.b}, {t.b, t.c}, {t.c, t.a}};
  glm::vec3 points[3];
  float lambdas[3], delta[3];
  for (int e = 0; e < 3; e++) {
    points[e] = edgeline(ends[e][0], ends[e][1], p, dir, lambdas[e]);
    delta[e] = length2((p + lambdas[e] * dir) - points[e]);
  }
  int e = nearest(delta);
  lambda = lambdas[e];
  weights(t, points[e], u, v);
  return points[e];
}

glm::vec3 closest_segment_triangle_edges (const Triangle &t, const glm::vec3 &a, const glm::vec3 &b, float &u, float &v, float &mu) {
  const glm::vec3 ends[3][2] = {{t.a, t.b}, {t.b, t.c}, {t.c, t.a}};
  glm::vec3 points[3];
  float mus[3], delta[3];
  for (int e = 0; e < 3; e++) {
    Closest<3> r = closest_segment_segment<3>(ends[e][0], ends[e][1], a, b);
    points[e] = r.point;
    // The field d2 is used here as the fraction along a to b, not as a squared distance.
    mus[e] = r.d2;
    delta[e] = length2(((1.0f - r.d2) * a + r.d2 * b) - r.point);
  }
  int e = nearest(delta);
  mu = mus[e];
  weights(t, points[e], u, v);
  return points[e];
}

glm::vec3 closest_segment_triangle (const Triangle &t, const glm::vec3 &a, const glm::vec3 &b, float &u, float &v, float &mu) {
  float length = glm::length(b - a);
  // For a zero-length segment D and lambda become NaN, both range comparisons below fail, and the
  // distance comparison decides.
  glm::vec3 D = (b - a) / length;
  float hu = 0.0f, hv = 0.0f;
  float lambda = intersect_triangle_line(t, a, D, hu, hv);
  if (lambda >= 0.0f && lambda <= length) {
    u = hu;
    v = hv;
    mu = lambda / length;
    return t.a + u * (t.b - t.a) + v * (t.c - t.a);
  }
  // Without a crossing, the smallest distance is reached either on a triangle edge or at one end
  // of the segment, so these three candidates suffice.
  float eu, ev, emu, wa, ua, va, wb, ub, vb;
  glm::vec3 E = closest_segment_triangle_edges(t, a, b, eu, ev, emu);
  glm::vec3 A = closest_point_triangle(t, a, wa, ua, va);
  glm::vec3 B = closest_point_triangle(t, b, wb, ub, vb);
  float d1 = length2(((1.0f - emu) * a + emu * b) - E), d2 = length2(a - A), d3 = length2(b - B);
  // Ties favour the edge point, then the end a.
  if (d1 <= d2 && d1 <= d3) {
    u = eu; v = ev; mu = emu;
    return E;
  }
  if (d2 <= d3) {
    u = ua; v = va; mu = 0.0f;
    return A;
  }
  u = ub; v = vb; mu = 1.0f;
  return B;
}

}  // namespace glm_geometry
