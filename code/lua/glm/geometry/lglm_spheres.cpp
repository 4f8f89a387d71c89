/*
** The enclosing spheres. Three points take their circumscribed sphere
** when its centre lies in the triangle, else the sphere on the edge that
** the negative weight names; degenerate triangles take the sphere around
** their bounding box. Four points fall back to the three-point spheres
** that hold the fourth. The list search swaps a point that lies outside
** into the four-point support and scans again from the start.
*/

#include "geometry/lglm_spheres.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/lglm_enclose.hpp"

namespace glm_geometry {

namespace {

constexpr float kTwoEpsilon = 2.3841858e-07f;

float length2 (const glm::vec3 &v) { return glm::dot(v, v); }

// Comparing squares saves a root; the slack is therefore added to the squared radius, and a NaN
// distance counts as not held.
bool holds (const Sphere &s, const glm::vec3 &x) {
  return length2(x - s.centre) <= s.radius * s.radius + kFloatEpsilon;
}

/* the sphere without one of the four support points that still holds
   it, with that point's slot; else the sphere of all four and slot 4 */
Sphere enclosing_step (const glm::vec3 (&support)[4], const glm::vec3 &e, int &slot) {
  // slot is the caller's variable and serves as the loop counter, so running through all four
  // leaves it at 4.
  for (slot = 0; slot < 4; slot++) {
    glm::vec3 rest[3];
    for (int j = 0, k = 0; j < 4; j++)
      if (j != slot)
        rest[k++] = support[j];
    Sphere s = sphere_enclosing4(rest[0], rest[1], rest[2], e);
    // The sphere was built around e and the other three, so the dropped point is the one left to
    // check.
    if (holds(s, support[slot]))
      return s;
  }
  return sphere_enclosing4(support[0], support[1], support[2], support[3]);
}

/* restarts allowed before the search gives up and grows the sphere */
std::size_t restartbound (std::size_t n) { return 16 * n + 64; }

}  // namespace

Sphere sphere_through_points (const glm::vec3 &p, const glm::vec3 &q) {
  glm::vec3 centre = (p + q) * 0.5f;
  // An infinite or NaN midpoint yields the zero sphere instead of spreading into the caller's
  // results.
  if (!allfinite<3>(centre))
    return {glm::vec3(0.0f), 0.0f};
  return {centre, glm::length(q - centre) + kFloatEpsilon};
}

// A, B and C are edges from one shared corner, and the centre sA + tB + uC is equally far from
// that corner and the three edge ends. This gives three equations, centre . X = |X|^2 / 2, solved
// through the cofactors of the symmetric matrix of dot products. Edges of length 2 along the axes
// give det = 64 and s = t = u = 0.5, the centre (1, 1, 1).
bool sphere_through4 (const glm::vec3 &A, const glm::vec3 &B, const glm::vec3 &C, float &s, float &t, float &u) {
  const float g00 = glm::dot(A, A), g01 = glm::dot(A, B), g02 = glm::dot(A, C);
  const float g11 = glm::dot(B, B), g12 = glm::dot(B, C), g22 = glm::dot(C, C);
  const float c00 = g11 * g22 - g12 * g12, c01 = g02 * g12 - g01 * g22, c02 = g01 * g12 - g02 * g11;
  const float det = g00 * c00 + g01 * c01 + g02 * c02;
  // Flat or coincident points bring det near zero, and a NaN fails too; s, t and u are then left
  // unwritten.
  if (!(std::fabs(det) >= kFloatEpsilon))
    return false;
  const float c11 = g00 * g22 - g02 * g02, c12 = g01 * g02 - g00 * g12, c22 = g00 * g11 - g01 * g01;
  const float r0 = 0.5f * g00, r1 = 0.5f * g11, r2 = 0.5f * g22;
  s = (c00 * r0 + c01 * r1 + c02 * r2) / det;
  t = (c01 * r0 + c11 * r1 + c12 * r2) / det;
  u = (c02 * r0 + c12 * r1 + c22 * r2) / det;
  return true;
}

Sphere sphere_enclosing3 (const glm::vec3 &a, const glm::vec3 &b, const glm::vec3 &c) {
  const glm::vec3 ab = b - a, ac = c - a;
  const float AB = length2(ab), AC = length2(ac), E = glm::dot(ab, ac);
  // Equal to the squared length of ab x ac, so it vanishes as the triangle flattens.
  const float D = AB * AC - E * E;
  float s = 0.0f, t = 0.0f;
  bool degenerate = glm::length(glm::cross(ab, ac)) < kFloatEpsilon || std::fabs(D) < kFloatEpsilon;
  if (!degenerate) {
    // The weights of the circumcentre a + s ab + t ac. For (0, 0, 0), (2, 0, 0), (0, 2, 0) both
    // are 0.5, which puts it at (1, 1, 0), the middle of the longest edge.
    s = 0.5f * AC * (AB - E) / D;
    t = 0.5f * AB * (AC - E) / D;
    // Huge weights mean a sliver whose circumcentre is far away; the bounding box sphere is far
    // smaller.
    degenerate = std::fabs(s) > 10000.0f || std::fabs(t) > 10000.0f;
  }
  if (degenerate) {
    glm::vec3 lo = glm::min(glm::min(a, b), c), hi = glm::max(glm::max(a, b), c);
    glm::vec3 centre = (lo + hi) * 0.5f;
    return {centre, glm::length(lo - centre) + kTwoEpsilon};
  }
  Sphere r;
  // A negative s puts the circumcentre beyond edge ac, so the angle at b is obtuse and ac is the
  // longest edge. The sphere on ac then holds b, and the max covers rounding. The next two
  // branches do the same for c and a.
  if (s < 0.0f) {
    r.centre = (a + c) * 0.5f;
    r.radius = std::max(glm::length(r.centre - b), glm::length(c - a) * 0.5f);
  }
  else if (t < 0.0f) {
    r.centre = (a + b) * 0.5f;
    r.radius = std::max(glm::length(r.centre - c), glm::length(b - a) * 0.5f);
  }
  else if (s + t > 1.0f) {
    r.centre = (b + c) * 0.5f;
    r.radius = std::max(glm::length(r.centre - a), glm::length(c - b) * 0.5f);
  }
  else {
    r.centre = a + s * ab + t * ac;
    // The three distances agree only up to rounding, so the largest is taken.
    r.radius = std::sqrt(std::max({length2(c - r.centre), length2(b - r.centre), length2(a - r.centre)}));
  }
  r.radius += kTwoEpsilon;
  return r;
}

Sphere sphere_enclosing4 (const glm::vec3 &a, const glm::vec3 &b, const glm::vec3 &c, const glm::vec3 &d) {
  const glm::vec3 ab = b - a, ac = c - a, ad = d - a;
  float s, t, u;
  // The centre must lie within the tetrahedron. The solve comes first in the condition because s,
  // t and u have no value until it succeeds.
  if (sphere_through4(ab, ac, ad, s, t, u) && s >= 0.0f && t >= 0.0f && u >= 0.0f && s + t + u <= 1.0f) {
    glm::vec3 centre = a + s * ab + t * ac + u * ad;
    float far = std::max({length2(d - centre), length2(c - centre), length2(b - centre), length2(a - centre)});
    return {centre, std::sqrt(far) + kTwoEpsilon};
  }
  Sphere r = sphere_enclosing3(a, b, c);
  if (!holds(r, d)) {
    r = sphere_enclosing3(a, b, d);
    if (!holds(r, c)) {
      r = sphere_enclosing3(a, c, d);
      if (!holds(r, b)) {
        r = sphere_enclosing3(b, c, d);
        // The last candidate keeps its centre and only widens to reach a, so all four points are
        // held.
        r.radius = std::max(r.radius, glm::length(a - r.centre) + kFloatEpsilon);
      }
    }
  }
  r.radius += kTwoEpsilon;
  return r;
}

Sphere sphere_optimal_enclosing (const glm::vec3 *p, std::size_t n) {
  switch (n) {
    case 0: return {glm::vec3(0.0f), 0.0f};
    case 1: return {p[0], 0.0f};
    case 2: return sphere_through_points(p[0], p[1]);
    case 3: return sphere_enclosing3(p[0], p[1], p[2]);
    case 4: return sphere_enclosing4(p[0], p[1], p[2], p[3]);
    default: break;
  }
  // Indices into p, not copies, so the scan can recognise support points and compare their
  // positions with i.
  std::size_t sp[4] = {0, 1, 2, 3};
  bool expendable[4] = {true, true, true, true};
  Sphere S = sphere_enclosing4(p[0], p[1], p[2], p[3]);
  std::size_t restarts = 0;
  // There is no step in the header because a swap sends i back to the start.
  for (std::size_t i = 4; i < n;) {
    bool insupport = i == sp[0] || i == sp[1] || i == sp[2] || i == sp[3];
    if (insupport || holds(S, p[i])) {
      i++;
      continue;
    }
    const glm::vec3 support[4] = {p[sp[0]], p[sp[1]], p[sp[2]], p[sp[3]]};
    int k;
    S = enclosing_step(support, p[i], k);
    // A support point may leave if the scan has already passed it or it is marked expendable; this
    // keeps a point just swapped in from being thrown straight out again.
    if (k != 4 && (sp[k] < i || expendable[k])) {
      if (++restarts > restartbound(n))
        break;
      sp[k] = i;
      expendable[k] = false;
      // The new point itself is skipped, as sp[k] equals i. Swapping index 7 into slot 2 of {0, 1,
      // 2, 3} gives {0, 1, 7, 3}, with slots 0, 1 and 3 expendable and slot 2 not.
      for (int j = 0; j < 4; j++)
        if (sp[j] < i)
          expendable[j] = true;
      // Back to 0 rather than 4, since the first four points may have left the support and need
      // checking again.
      i = 0;
    }
    else
      i++;
  }
  // True only after the break above. Each step moves the centre and grows the radius by the same
  // half gap, so points already held stay held and one pass is enough.
  if (restarts > restartbound(n))
    for (std::size_t i = 0; i < n; i++)
      if (!holds(S, p[i]))
        enclose_point<3>(S, p[i], 0.0f);
  return S;
}

}  // namespace glm_geometry
