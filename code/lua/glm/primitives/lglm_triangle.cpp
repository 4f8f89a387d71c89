/*
** The triangle sub-table: triangles as their corners A, B and C (vector3),
** the order being the winding. Measures, barycentric coordinates, planes
** and normals, containment within a slab around the plane, closest
** points, distances and the crossing tests with rays, lines, segments,
** planes and spheres.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include "lua.h"

#include "geometry/lglm_lines.hpp"
#include "geometry/lglm_transform.hpp"
#include "geometry/lglm_triangle.hpp"
#include "module/lglm_families.hpp"
#include "primitives/lglm_primitive_args.hpp"
#include "primitives/lglm_shared.hpp"
#include "primitives/lglm_transform_arg.hpp"


namespace {

using namespace glm_geometry;

// Hands the corners back as separate results in winding order, the same layout in which a triangle
// is read from the arguments.
int push (lua_State *L, const Triangle &t) { return glmres::all(L, t.a, t.b, t.c); }

/* the winding reversed: A, C, B */
int operator_negate (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  // Exchanging B and C flips the sign of the cross product in normalccw and leaves A, the point
  // the planes are anchored at, in place.
  return push(L, {t.a, t.c, t.b});
}

int operator_mul (lua_State *L) {
  gTransform m = glm_readtransform(L, 1);
  Triangle t = glmarg::triangle(L, 2);
  // The transform takes position 1 and the corners 2 to 4. affine is filled only when matrix is
  // set, so the null test decides which of the two members may be used.
  return push(L, m.matrix == nullptr ? triangle_transform(m.q, t) : triangle_transform(m.affine, t));
}

/* two corners within 2^-23 in every component */
bool coincide (const glm::vec3 &p, const glm::vec3 &q) {
  // The tolerance is absolute and taken per component: a gap of 1e-7 on each axis coincides, 2e-7
  // on one axis does not. A NaN component fails the comparison, so such corners never coincide.
  return glm::all(glm::lessThanEqual(glm::abs(p - q), glm::vec3(kFloatEpsilon)));
}

int isDegenerate (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  // Looks for merged corners, not for zero area: (0, 0, 0), (1, 0, 0), (2, 0, 0) answers false
  // although its cross product is zero.
  return glmres::push(L, coincide(t.a, t.b) || coincide(t.a, t.c) || coincide(t.b, t.c));
}

int centroid (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  return glmres::push(L, (t.a + t.b + t.c) * 0.33333334f);
}

// The length of this vector is twice the area, which area halves and holds divides out. For A =
// (0, 0, 0), B = (1, 0, 0), C = (0, 1, 0) it is (0, 0, 1), and normalcw gives (0, 0, -1).
glm::vec3 normalccw (const Triangle &t) { return glm::cross(t.b - t.a, t.c - t.a); }
glm::vec3 normalcw (const Triangle &t) { return glm::cross(t.c - t.a, t.b - t.a); }

int area (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  return glmres::push(L, 0.5f * glm::length(normalccw(t)));
}

/* twice the area of P, B, C against the unit normal of A, B, C */
int signedArea (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  glm::vec3 p = glmarg::vec<3>(L, 4);
  // The sign tells on which side of the line BC the point lies. With A at the origin, B = (1, 0,
  // 0) and C = (0, 1, 0), P = A gives 1 and P = (1, 1, 0) gives -1.
  return glmres::push(L, glm::dot(unit<3>(normalccw(t)), glm::cross(t.b - p, t.c - p)));
}

int perimeter (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  return glmres::push(L, glm::length(t.b - t.a) + glm::length(t.c - t.b) + glm::length(t.a - t.c));
}

/* corner 1 is B, 2 is C, every other index A */
const glm::vec3 &corner (const Triangle &t, int i) { return i == 1 ? t.b : i == 2 ? t.c : t.a; }

int edge (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  int i = glmarg::index(L, 4);
  // Index 1 gives B to C, 2 gives C to A, and 0 or any other index A to B, so the edges follow the
  // winding.
  return glmres::all(L, corner(t, i), corner(t, i == 1 ? 2 : i == 2 ? 0 : 1));
}

int cornerPoint (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  return glmres::push(L, corner(t, glmarg::index(L, 4)));
}

/* the farthest corner along d, the earlier on ties */
int extremePoint (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  glm::vec3 d = glmarg::vec<3>(L, 4);
  glm::vec3 best = t.a;
  // Only the order of the dot products matters, so d need not have unit length. The strict
  // comparison below is what keeps the earlier corner on a tie.
  float far = glm::dot(t.a, d);
  for (const glm::vec3 &p : {t.b, t.c})
    if (glm::dot(p, d) > far) {
      far = glm::dot(p, d);
      best = p;
    }
  return glmres::push(L, best);
}

int boundingAABB (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  return glmres::all(L, glm::min(glm::min(t.a, t.b), t.c), glm::max(glm::max(t.a, t.b), t.c));
}

int uvw (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  return glmres::push(L, barycentric_uvw(t, glmarg::vec<3>(L, 4)));
}

int uv (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  glm::vec3 w = barycentric_uvw(t, glmarg::vec<3>(L, 4));
  // The first weight is left out, since it is 1 minus the other two; what remains is the pair that
  // pointuv multiplies with B - A and C - A.
  return glmres::push(L, glm::vec2(w.y, w.z));
}

int inside_triangle (lua_State *L) {
  float wa = glmarg::number(L, 1), wb = glmarg::number(L, 2), wc = glmarg::number(L, 3);
  // Takes bare weights, not a triangle. (0.25, 0.25, 0.5) passes, while (0.5, 0.5, 0.5) fails on
  // its sum of 1.5. The lower bound is exactly zero here, where holds lets a weight fall to
  // -2^-23.
  return glmres::push(L, wa >= 0.0f && wb >= 0.0f && wc >= 0.0f && std::fabs(wa + wb + wc - 1.0f) <= kFloatEpsilon);
}

int pointuv (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  float s = glmarg::number(L, 4), u = glmarg::number(L, 5);
  // Equals pointuvw with the weights 1 - s - u, s and u; values outside the triangle are not
  // clamped.
  return glmres::push(L, t.a + (t.b - t.a) * s + (t.c - t.a) * u);
}

int pointuvw (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  float wa = glmarg::number(L, 4), wb = glmarg::number(L, 5), wc = glmarg::number(L, 6);
  // The weights are used as given, without scaling them to a sum of 1: (1, 1, 1) returns A + B +
  // C.
  return glmres::push(L, t.a * wa + t.b * wb + t.c * wc);
}

/* the unit normal and offset; (0, 0, 1) and 0 for a degenerate triangle */
int plane (lua_State *L, const glm::vec3 &n, const glm::vec3 &a) {
  float length = glm::length(n);
  // Written as a negated greater-than so that a NaN length also takes the fallback instead of
  // being divided by.
  if (!(length > kFloatEpsilon))
    return glmres::push(L, Plane{glm::vec3(0.0f, 0.0f, 1.0f), 0.0f});
  glm::vec3 normal = n / length;
  // The offset is the normal's dot product with a point of the plane, so points x on it satisfy
  // normal . x = d, the form intersectsPlane relies on. A = (0, 0, 5) with normal (0, 0, 1) gives
  // 5; the reversed winding gives (0, 0, -1) and -5.
  return glmres::push(L, Plane{normal, glm::dot(normal, a)});
}

int planeCCW (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  return plane(L, normalccw(t), t.a);
}

int planeCW (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  return plane(L, normalcw(t), t.a);
}

int unnormalizedNormalCCW (lua_State *L) { return glmres::push(L, normalccw(glmarg::triangle(L, 1))); }
int unnormalizedNormalCW (lua_State *L) { return glmres::push(L, normalcw(glmarg::triangle(L, 1))); }
int normalCCW (lua_State *L) { return glmres::push(L, unit<3>(normalccw(glmarg::triangle(L, 1)))); }
int normalCW (lua_State *L) { return glmres::push(L, unit<3>(normalcw(glmarg::triangle(L, 1)))); }

/* within the slab around the plane (thickness against the squared
   distance), then no weight below -2^-23 */
bool holds (const Triangle &t, const glm::vec3 &p, float thickness) {
  glm::vec3 n = normalccw(t);
  // n is not normalised, so e is the plane distance times the length of n. Scaling thickness by n
  // . n cancels that length without a root or a division: a distance of 0.1 with n = (0, 0, 2)
  // gives e * e = 0.04, which just matches 4 * 0.01. The default of 2^-23 thus admits distances up
  // to about 0.000345.
  float e = glm::dot(n, t.b - p);
  if (!(glm::dot(n, n) * thickness >= e * e))
    return false;
  glm::vec3 w = barycentric_uvw(t, p);
  return glm::all(glm::greaterThanEqual(w, glm::vec3(-kFloatEpsilon)));
}

/* the K points from position 4 and the thickness after them */
template <int K>
int containsPoints (lua_State *L) {
  // The accepted region is convex, so testing the end points settles a segment and testing the
  // corners a triangle. All arguments are read before the first test. The thickness sits at 5, 6
  // or 7 for K of 1, 2 or 3.
  Triangle t = glmarg::triangle(L, 1);
  glm::vec3 points[K];
  for (int k = 0; k < K; k++)
    points[k] = glmarg::vec<3>(L, 4 + k);
  float thickness = glmarg::number(L, 4 + K, kFloatEpsilon);
  for (const glm::vec3 &p : points)
    if (!holds(t, p, thickness))
      return glmres::push(L, false);
  return glmres::push(L, true);
}

glm::vec3 nearest (const Triangle &t, const glm::vec3 &p) {
  float wa, wb, wc;
  return closest_point_triangle(t, p, wa, wb, wc);
}

int closestPoint (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  return glmres::push(L, nearest(t, glmarg::vec<3>(L, 4)));
}

int distance (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  glm::vec3 p = glmarg::vec<3>(L, 4);
  return glmres::push(L, glm::length(p - nearest(t, p)));
}

int distanceSphere (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  Sphere s = glmarg::ball<3>(L, 4);
  float d = glm::length(s.centre - nearest(t, s.centre)) - s.radius;
  // Overlap is reported as 0, not as a negative depth: a centre 1 away with radius 3 gives -2 and
  // so 0.
  return glmres::push(L, d > 0.0f ? d : 0.0f);
}

int intersectsSphere (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  Sphere s = glmarg::ball<3>(L, 4);
  glm::vec3 q = nearest(t, s.centre);
  // The closest point follows the boolean in either case, so a caller gets it on a miss too.
  return glmres::all(L, s.radius * s.radius >= glm::dot(q - s.centre, q - s.centre), q);
}

int closestSegment (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  Segment<3> s = glmarg::segment<3>(L, 4);
  float u = 0.0f, v = 0.0f, f = 0.0f;
  glm::vec3 q = closest_segment_triangle(t, s.a, s.b, u, v, f);
  // The first point lies on the triangle, the second on the segment, rebuilt from the parameter f
  // that the kernel wrote.
  return glmres::all(L, q, segment_point<3>(s, f));
}

int closestLine (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  Line<3> l = glmarg::line<3>(L, 4);
  float u = 0.0f, v = 0.0f;
  float k = intersect_triangle_line(t, l.p, l.dir, u, v);
  // INFINITY is the kernel's answer for no crossing. On a crossing both closest points are one and
  // the same, so the hit is returned twice and the search below is skipped.
  if (k != INFINITY) {
    glm::vec3 hit = t.a + (t.b - t.a) * u + (t.c - t.a) * v;
    return glmres::all(L, hit, hit);
  }
  glm::vec3 q = closest_line_triangle(t, l.p, l.dir, u, v, k);
  return glmres::all(L, q, l.p + l.dir * k);
}

/* the hit, then s, t and the line parameter k */
int crossing (lua_State *L, const Triangle &t, const Line<3> &l, bool (*hits) (float k, float limit), float limit) {
  float s = 0.0f, u = 0.0f;
  float k = intersect_triangle_line(t, l.p, l.dir, s, u);
  // The INFINITY test comes before the predicate, because the one of intersectsLine accepts every
  // k and would otherwise turn a miss into a hit. The numbers are returned whatever the boolean
  // says; a ray whose plane lies behind it still reports its negative k.
  return glmres::all(L, k != INFINITY && hits(k, limit), s, u, k);
}

int intersectsRay (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  Line<3> l = glmarg::line<3>(L, 4);
  return crossing(L, t, ray_from_pos_dir(l.p, l.dir), [](float k, float) { return k >= 0.0f; }, 0.0f);
}

int intersectsLine (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  return crossing(L, t, glmarg::line<3>(L, 4), [](float, float) { return true; }, 0.0f);
}

int intersectsSegment (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  Segment<3> s = glmarg::segment<3>(L, 4);
  // The direction is made unit length, so k is a distance and the limit must be the segment's
  // length; change one and the other has to follow. From (0, 0, 1) to (0, 0, -3) against a
  // triangle around the origin in z = 0, k = 1 and the limit is 4, a hit.
  return crossing(L, t, {s.a, unit<3>(s.b - s.a)}, [](float k, float length) { return k >= 0.0f && k <= length; },
                  glm::length(s.b - s.a));
}

int intersectsPlane (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  Plane p = glmarg::plane(L, 4);
  float a = glm::dot(p.normal, t.a) - p.d, b = glm::dot(p.normal, t.b) - p.d, c = glm::dot(p.normal, t.c) - p.d;
  // b * c needs no test: if A is strictly on the same side as B and as C, those two share a side.
  // Distances 1, 2, -1 give a * c = -1, true; 1, 2, 3 give false. A corner on the plane counts as
  // touching.
  return glmres::push(L, a * b <= 0.0f || a * c <= 0.0f);
}

// The glmshared entries use the <3, 3> instantiations that lglm_shared.hpp declares extern;
// another pair of N and K needs its own line in that header's list and a matching explicit
// instantiation.
constexpr gLuaRow rows[] = {
  {"operator_negate", operator_negate},
  {"operator_equals", glmshared::operator_equals<3, 3>},
  {"operator_add", glmshared::operator_add<3, 3>},
  {"operator_sub", glmshared::operator_sub<3, 3>},
  {"operator_mul", operator_mul},
  {"equal", glmshared::equal<3, 3>},
  {"notEqual", glmshared::notEqual<3, 3>},
  {"isinf", glmshared::isinf<3, 3>},
  {"isnan", glmshared::isnan<3, 3>},
  {"isfinite", glmshared::isfinite<3, 3>},
  {"isDegenerate", isDegenerate},
  {"centroid", centroid},
  {"area", area},
  {"signedArea", signedArea},
  {"perimeter", perimeter},
  {"edge", edge},
  {"cornerPoint", cornerPoint},
  {"extremePoint", extremePoint},
  {"boundingAABB", boundingAABB},
  {"uvw", uvw},
  {"uv", uv},
  {"pointuv", pointuv},
  {"pointuvw", pointuvw},
  {"inside_triangle", inside_triangle},
  {"planeCCW", planeCCW},
  {"planeCW", planeCW},
  {"unnormalizedNormalCCW", unnormalizedNormalCCW},
  {"unnormalizedNormalCW", unnormalizedNormalCW},
  {"normalCCW", normalCCW},
  {"normalCW", normalCW},
  {"closestPoint", closestPoint},
  {"closestSegment", closestSegment},
  {"closestLine", closestLine},
  {"contains", containsPoints<1>},
  {"containsSegment", containsPoints<2>},
  {"containsTriangle", containsPoints<3>},
  {"distance", distance},
  {"distanceSphere", distanceSphere},
  {"intersectsRay", intersectsRay},
  {"intersectsLine", intersectsLine},
  {"intersectsSegment", intersectsSegment},
  {"intersectsSphere", intersectsSphere},
  {"intersectsPlane", intersectsPlane},
};

}  // namespace

const gLuaRows glm_triangle_rows{rows};
