/*
** Polygon routines: the plane and frame, simplicity and convexity,
** containment by crossing count, and the segment tests.
*/

#include "geometry/lglm_polygons.hpp"

#include <cmath>

#include "geometry/lglm_closest.hpp"
#include "geometry/lglm_lines.hpp"
#include "geometry/lglm_planes.hpp"

namespace glm_geometry {

namespace {

constexpr float kEpsilon = kFloatEpsilon;

/* x / |x|, without a guard */
glm::vec3 normalised (const glm::vec3 &x) { return x / glm::length(x); }

/* the two-point rule: a normal perpendicular to p1 - p0, towards y = 0
   where it can */
Plane twopointplane (const glm::vec3 &p0, const glm::vec3 &p1) {
  // Coincident points make this a division by zero, and the NaNs carry on into the returned plane.
  glm::vec3 dir = normalised(p1 - p0);
  glm::vec3 side = glm::cross(dir, glm::vec3(0.0f, 1.0f, 0.0f));
  // An edge along y makes the cross product vanish; the z axis is perpendicular to it and avoids
  // normalising a near-zero vector.
  side = glm::dot(side, side) < kEpsilon ? glm::vec3(0.0f, 0.0f, 1.0f) : normalised(side);
  glm::vec3 d = normalised(dir);
  // Removes what rounding left of side along the edge, so the normal stays perpendicular to it.
  // For p0 = (0, 0, 0) and p1 = (1, 0, 0) the result is (0, 0, 1) with d = 0.
  glm::vec3 n = normalised(side - d * (glm::dot(side, d) / glm::dot(d, d)));
  return {n, glm::dot(n, p0)};
}

Segment<3> projected (const Plane &plane, const Segment<3> &s) {
  return {plane_project(plane, s.a), plane_project(plane, s.b)};
}

/* the frame's edges with a zero third coordinate, from the last vertex's
   edge on: true as soon as one lies within 2^-23 of the segment */
bool edgetouches (const PolygonPoints &p, const glm::vec3 &a, const glm::vec3 &b) {
  PolygonFrame f = polygon_frame(p, polygon_plane(p));
  // Needs a point: size() - 1 would wrap for an empty polygon. Both callers turn away fewer than
  // three points first.
  glm::vec3 start(f.map(p[p.size() - 1]), 0.0f);
  for (std::size_t i = 0; i < p.size(); i++) {
    glm::vec3 end(f.map(p[i]), 0.0f);
    // The gap is measured in 3D, so a third coordinate in a or b adds to it.
    if (segment_gap({start, end}, {a, b}) <= kEpsilon)
      return true;
    start = end;
  }
  return false;
}

// Takes a's x and y back into space and uses the 3D containment test. One end is enough for the
// callers: a segment that touches no edge lies wholly inside or wholly outside.
bool firstendinside (const PolygonPoints &p, const glm::vec3 &a) {
  PolygonFrame f = polygon_frame(p, polygon_plane(p));
  return polygon_contains_point(p, f.unmap(glm::vec2(a)), PolygonSide::Either, kEpsilon);
}

}  // namespace

Segment<3> PolygonPoints::edge (std::size_t k) const {
  if (k >= size())
    return {glm::vec3(0.0f), glm::vec3(0.0f)};
  // The modulo closes the polygon: with four points, edge 3 runs from p[3] to p[0].
  return {(*this)[k], (*this)[(k + 1) % size()]};
}

Plane polygon_plane (const PolygonPoints &p) {
  const std::size_t n = p.size();
  if (n == 0)
    return {glm::vec3(0.0f), 0.0f};
  if (n == 1) {
    glm::vec3 z(0.0f, 0.0f, 1.0f);
    return {z, glm::dot(z, p[0])};
  }
  if (n == 2)
    return twopointplane(p[0], p[1]);
  if (n == 3) {
    glm::vec3 c = glm::cross(p[1] - p[0], p[2] - p[0]);
    float l = glm::length(c);
    if (l <= kEpsilon)
      return {glm::vec3(0.0f, 0.0f, 1.0f), 0.0f};
    glm::vec3 normal = c / l;
    return {normal, glm::dot(normal, p[0])};
  }
  // Triples are tried in index order and the first usable one wins, so the order of the points
  // decides which way the normal faces. Nearly collinear input walks every triple, cubic in n.
  // Writing i + 2 < n avoids an unsigned underflow.
  for (std::size_t i = 0; i + 2 < n; i++)
    for (std::size_t j = i + 1; j + 1 < n; j++)
      for (std::size_t k = j + 1; k < n; k++) {
        glm::vec3 c = glm::cross(p[j] - p[i], p[k] - p[i]);
        // This is the squared length of the cross product, unlike the plain length compared for
        // three points.
        if (glm::dot(c, c) > kEpsilon) {
          glm::vec3 normal = c / glm::length(c);
          return {normal, glm::dot(normal, p[i])};
        }
      }
  return twopointplane(p[0], p[1]);
}

PolygonFrame polygon_frame (const PolygonPoints &p, const Plane &plane) {
  if (p.size() < 2)
    return {p.size() == 1 ? p[0] : glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f)};
  glm::vec3 u = normalised(p[1] - p[0]);
  return {p[0], u, normalised(glm::cross(plane.normal, u))};
}

// closest_segment_segment supplies a fraction along each segment; both points are rebuilt from
// them and the distance is taken between those.
float segment_gap (const Segment<3> &s, const Segment<3> &t) {
  Closest<3> c = closest_segment_segment<3>(s.a, s.b, t.a, t.b);
  return glm::length(segment_point<3>(s, c.d) - segment_point<3>(t, c.d2));
}

bool polygon_is_simple (const PolygonPoints &p) {
  const std::size_t n = p.size();
  const Plane plane = polygon_plane(p);
  for (std::size_t i = 0; i < n; i++) {
    Segment<3> si = projected(plane, p.edge(i));
    // Starting at i + 2 skips the next edge, which shares a vertex and would have a gap of zero.
    for (std::size_t j = i + 2; j < n; j++) {
      // The last edge ends at p[0], where edge 0 starts, so they are neighbours too. A
      // quadrilateral is left with the pairs (0, 2) and (1, 3), a triangle with none.
      if (i == 0 && j == n - 1)
        continue;
      if (segment_gap(si, projected(plane, p.edge(j))) <= kEpsilon)
        return false;
    }
  }
  return true;
}

bool polygon_is_convex (const PolygonPoints &p) {
  const std::size_t n = p.size();
  if (n == 0)
    return false;
  if (n <= 3)
    return true;
  PolygonFrame f = polygon_frame(p, polygon_plane(p));
  // Starting from the last two points lets the loop cover the turns across the closing edge
  // without index arithmetic.
  glm::vec2 a = f.map(p[n - 2]), b = f.map(p[n - 1]);
  for (std::size_t k = 0; k < n; k++) {
    glm::vec2 c = f.map(p[k]);
    // Twice the signed area of a, b, c: (0, 0), (1, 0), (1, 1) gives 1, a left turn. The negated
    // test makes a NaN answer false.
    if (!((a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x) >= 0.0f))
      return false;
    a = b;
    b = c;
  }
  return true;
}

bool polygon_contains_point (const PolygonPoints &p, const glm::vec3 &q, PolygonSide side, float h) {
  const std::size_t n = p.size();
  if (n < 3)
    return false;
  const glm::vec3 u = normalised(p[1] - p[0]);
  const glm::vec3 v = normalised(glm::cross(polygon_plane(p).normal, u));
  /* a frame that is not orthonormal (coincident points, NaNs) holds nothing */
  if (!(std::fabs(glm::length(u) - 1.0f) <= 2.0f * kEpsilon) || !(std::fabs(glm::length(v) - 1.0f) <= 2.0f * kEpsilon))
    return false;
  const float uv = glm::dot(u, v);
  if (!(uv * uv <= kEpsilon * glm::dot(u, u) * glm::dot(v, v)))
    return false;

  // The signed length along u x v from q to the polygon's plane; each case below limits its size
  // by h.
  const float s = glm::dot(glm::cross(u, v), p[0] - q);
  switch (side) {
    case PolygonSide::Above:
      if (!(s >= 0.0f && s * s <= h * h))
        return false;
      break;
    case PolygonSide::Below:
      if (!(s <= 0.0f && s * s <= h * h))
        return false;
      break;
    default:
      // The quarter makes this |s| <= 2h: with h = 1, s = 1.5 gives 0.5625 and passes, while the
      // one-sided cases stop at h.
      if (!(h * h >= s * s * 0.25f))
        return false;
      break;
  }

  /* the crossings of the half-line X > 0, Y = 0; a vertex level with the
     point counts as just below it */
  auto framed = [&](const glm::vec3 &x) {
    float y = glm::dot(x - q, v);
    return glm::vec2(glm::dot(x - q, u), std::fabs(y) < kEpsilon ? -kEpsilon : y);
  };
  glm::vec2 prev = framed(p[n - 1]);
  bool inside = false;
  for (std::size_t i = 0; i < n; i++) {
    glm::vec2 cur = framed(p[i]);
    // framed leaves no y at zero, so a negative product means the ends lie strictly on opposite
    // sides, and a vertex level with q is not counted twice.
    if (prev.y * cur.y < 0.0f) {
      // With both ends to the right, the crossing must be on the half-line, so its position need
      // not be computed.
      if (std::fmin(prev.x, cur.x) > 0.0f)
        inside = !inside;
      else if (std::fmax(prev.x, cur.x) > 0.0f && cur.y - prev.y != 0.0f) {
        // The fraction along the edge where y = 0. From (-1, -1) to (3, 1) tau is 0.5 and the
        // crossing is at x = 1, which flips inside.
        float tau = -prev.y / (cur.y - prev.y);
        if (tau >= 0.0f && tau <= 1.0f && prev.x + tau * (cur.x - prev.x) > 0.0f)
          inside = !inside;
      }
    }
    prev = cur;
  }
  return inside;
}

bool polygon_contains_segment_2d (const PolygonPoints &p, const glm::vec3 &a, const glm::vec3 &b) {
  // Touching the boundary counts as not contained here, whereas polygon_intersects_segment_2d
  // accepts it.
  if (p.size() < 3 || edgetouches(p, a, b))
    return false;
  return firstendinside(p, a);
}

bool polygon_intersects_segment_2d (const PolygonPoints &p, const glm::vec3 &a, const glm::vec3 &b) {
  if (p.size() < 3)
    return false;
  return edgetouches(p, a, b) || firstendinside(p, a);
}

bool polygon_intersects_segment (const PolygonPoints &p, const glm::vec3 &a, const glm::vec3 &b) {
  const Plane plane = polygon_plane(p);
  const float den = glm::dot(plane.normal, b - a);
  if (std::fabs(den) >= kEpsilon) {
    // Solves n . (a + t (b - a)) = d. From z = 2 to z = -2 against the plane z = 0, den is -4 and
    // t is 0.5.
    float t = (plane.d - glm::dot(plane.normal, a)) / den;
    if (!(t >= 0.0f && t <= 1.0f))
      return false;
    return polygon_contains_point(p, a * (1.0f - t) + b * t, PolygonSide::Either, kEpsilon);
  }
  PolygonFrame f = polygon_frame(p, plane);
  return polygon_intersects_segment_2d(p, glm::vec3(f.map(a), 0.0f), glm::vec3(f.map(b), 0.0f));
}

void polygon_transform (const glm::quat &q, std::span<glm::vec4> points) {
  const glm::vec3 u(q.x, q.y, q.z);
  for (glm::vec4 &slot : points) {
    glm::vec3 x(slot);
    glm::vec3 ux = glm::cross(u, x);
    // A unit q gives a rotation: w = 0 with u = (0, 0, 1) takes (1, 0, 0) to (-1, 0, 0). The
    // slot's fourth component is kept.
    slot = glm::vec4(x + 2.0f * (q.w * ux + glm::cross(u, ux)), slot.w);
  }
}

}  // namespace glm_geometry
