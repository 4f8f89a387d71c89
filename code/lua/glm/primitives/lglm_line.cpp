/*
** The line sub-table: lines as an origin and a direction (vector3), used
** as given. Projections of points clamp their parameter at 0, as on a
** ray; the other closest-point queries solve the two lines first.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include "lua.h"

#include "geometry/lglm_lines.hpp"
#include "geometry/lglm_transform.hpp"
#include "geometry/lglm_triangle.hpp"
#include "module/lglm_families.hpp"
#include "primitives/lglm_line.hpp"
#include "primitives/lglm_primitive_args.hpp"
#include "primitives/lglm_shared.hpp"
#include "primitives/lglm_transform_arg.hpp"


namespace glmline {

using namespace glm_geometry;

// The origin stays; the direction is reversed and made unit, so (0, 0, 2) becomes (0, 0, -1).
// Negating twice therefore does not restore a direction that was not unit.
int operator_negate (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  return glmres::all(L, l.p, unit<3>(-l.dir));
}

// Only the origin moves, but the direction is normalised on the way out, so even adding a zero
// vector changes a line whose direction is not unit.
int operator_add (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  glm::vec3 v = glmarg::vec<3>(L, 3);
  return glmres::all(L, l.p + v, unit<3>(l.dir));
}

// The counterpart of operator_add, with the same normalised direction.
int operator_sub (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  glm::vec3 v = glmarg::vec<3>(L, 3);
  return glmres::all(L, l.p - v, unit<3>(l.dir));
}

/* the origin as a point, the direction as a vector, the direction made
   unit; a quat rotates both */
int operator_mul (lua_State *L) {
  gTransform t = glm_readtransform(L, 1);
  Line<3> l = glmarg::line<3>(L, 2);
  // A null matrix means that argument 1 was a quat; the affine parts are used only once this is
  // ruled out.
  if (t.matrix == nullptr)
    return glmres::push(L, ray_transform(t.q, l));
  return glmres::push(L, ray_from_pos_dir(t.affine.point(l.p), t.affine.direction(l.dir)));
}

// The parameter is not clamped, unlike in closest, so a negative one goes behind the origin. It
// counts in lengths of the direction: origin (1, 0, 0), direction (2, 0, 0) and 3 give (7, 0, 0).
int getPoint (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  return glmres::push(L, l.p + l.dir * glmarg::number(L, 3));
}

// Returns the point and its parameter. For a point behind the origin the parameter is clamped, so
// the origin and 0 come back.
int closest (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  float t = halfline_parameter(l, glmarg::vec<3>(L, 3));
  return glmres::all(L, l.p + l.dir * t, t);
}

namespace {

/* the squared distance from x to its half-line point */
float offline2 (const Line<3> &l, const glm::vec3 &x) {
  glm::vec3 d = x - (l.p + l.dir * halfline_parameter(l, x));
  return glm::dot(d, d);
}

}  // namespace

// The threshold is held against a squared distance, so 0.01 accepts points up to 0.1 away. A point
// behind the origin is measured to the origin itself.
int contains (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  glm::vec3 p = glmarg::vec<3>(L, 3);
  return glmres::push(L, offline2(l, p) <= glmarg::number(L, 4, kFloatEpsilon));
}

// The distance to a half-line is convex along a segment, so it is largest at an end and testing
// the two ends covers everything between. The threshold is squared, as in contains.
int containsSegment (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  Segment<3> s = glmarg::segment<3>(L, 3);
  float threshold = glmarg::number(L, 5, kFloatEpsilon);
  return glmres::push(L, offline2(l, s.a) <= threshold && offline2(l, s.b) <= threshold);
}

// Also returns the parameter of the nearest point, so a caller can find that point with getPoint.
int distance (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  glm::vec3 p = glmarg::vec<3>(L, 3);
  float t = halfline_parameter(l, p);
  return glmres::all(L, glm::length(p - (l.p + l.dir * t)), t);
}

int distanceSphere (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  Sphere s = glmarg::ball<3>(L, 3);
  float d = glm::length(s.centre - (l.p + l.dir * halfline_parameter(l, s.centre))) - s.radius;
  // Negative when the half-line enters the sphere, and then reported as 0.
  return glmres::push(L, glm::max(d, 0.0f));
}

}  // namespace glmline


namespace {

using namespace glm_geometry;

// The number scales the direction as given, so it is the segment's length only when the direction
// is unit.
int to_segment (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  return glmres::all(L, l.p, l.p + l.dir * glmarg::number(L, 3));
}

/* the line at 1 and 2, the other primitive at 3 and 4, the two numbers
   that do not change the result at 5 and 6 */
template <typename Other>
Closest<3> closestpair (lua_State *L, Closest<3> (*routine) (const Line<3> &, const Other &)) {
  Line<3> l = glmarg::line<3>(L, 1);
  // Other is built from two vectors in order, which fits both a line (origin, direction) and a
  // segment (its two ends).
  Other o{glmarg::vec<3>(L, 3), glmarg::vec<3>(L, 4)};
  glmarg::unused(L, 5, 6);
  return routine(l, o);
}

// Gives closest_line_line the shape that closestpair expects. d and d2 are the parameters on the
// first and second line; the point is the one on the first line, so callers that need its partner
// rebuild it from d2.
Closest<3> lineline (const Line<3> &a, const Line<3> &b) {
  Closest<3> r;
  closest_line_line<3>(a.p, a.dir, b.p, b.dir, r.d, r.d2);
  r.point = a.p + a.dir * r.d;
  return r;
}

int closestRay (lua_State *L) {
  Closest<3> c = closestpair<Line<3>>(L, closest_line_ray);
  return glmres::all(L, c.point, c.d, c.d2);
}

int closestLine (lua_State *L) {
  Closest<3> c = closestpair<Line<3>>(L, lineline);
  return glmres::all(L, c.point, c.d, c.d2);
}

int closestSegment (lua_State *L) {
  Closest<3> c = closestpair<Segment<3>>(L, closest_line_segment);
  return glmres::all(L, c.point, c.d, c.d2);
}

int distanceRay (lua_State *L) {
  Closest<3> c = closestpair<Line<3>>(L, closest_line_ray);
  // The result holds only the point on the line, so the ray is read again from arguments 3 and 4
  // to place the other point at d2. The distance is the one between these two points.
  Line<3> ray = glmarg::line<3>(L, 3);
  return glmres::all(L, glm::length(c.point - (ray.p + ray.dir * c.d2)), c.d, c.d2);
}

int distanceLine (lua_State *L) {
  Closest<3> c = closestpair<Line<3>>(L, lineline);
  Line<3> other = glmarg::line<3>(L, 3);
  return glmres::all(L, glm::length(c.point - (other.p + other.dir * c.d2)), c.d, c.d2);
}

/* -1 stands for a NaN fraction, the only one outside [0, 1] */
int distanceSegment (lua_State *L) {
  Closest<3> c = closestpair<Segment<3>>(L, closest_line_segment);
  Segment<3> s = glmarg::segment<3>(L, 3);
  float d = c.d2 >= 0.0f && c.d2 <= 1.0f ? glm::length(c.point - segment_point<3>(s, c.d2)) : -1.0f;
  return glmres::all(L, d, c.d, c.d2);
}

int closestTriangle (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  Triangle tri = glmarg::triangle(L, 3);
  float u = 0.0f, v = 0.0f;
  float t = intersect_triangle_line(tri, l.p, l.dir, u, v);
  // A line that crosses the triangle is at distance 0 there, so the crossing is taken when there
  // is one. INFINITY marks a miss, and only then does closest_line_triangle replace t, u and v,
  // which keeps an infinite t out of the point returned.
  if (t == INFINITY)
    closest_line_triangle(tri, l.p, l.dir, u, v, t);
  return glmres::all(L, l.p + l.dir * t, t, u, v);
}

/* the ray's origin on the line and its direction within the threshold */
int containsRay (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  Line<3> ray = glmarg::line<3>(L, 3);
  float threshold = glmarg::number(L, 5, kFloatEpsilon);
  glm::vec3 q = ray.p - (l.p + l.dir * halfline_parameter(l, ray.p));
  glm::vec3 off = glm::abs(l.dir - ray.dir);
  // One threshold serves two measures: the squared distance of the origin, and the difference of
  // each direction component, strictly. Directions of opposite sense or different length fail, as
  // (1, 0, 0) and (-1, 0, 0) differ by 2, and a threshold of 0 accepts nothing.
  return glmres::push(L, glm::dot(q, q) <= threshold && glm::all(glm::lessThan(off, glm::vec3(threshold))));
}

int intersectsAABB (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  Box<3> b = glmarg::box<3>(L, 3);
  // The defaults take the whole line, both ways. slab_interval receives these variables and they
  // are returned after it, in units of the direction's length as it is not normalised here.
  float near = glmarg::number(L, 5, -INFINITY), far = glmarg::number(L, 6, INFINITY);
  bool hit = slab_interval<3>(b, l, near, far);
  return glmres::all(L, hit, near, far);
}

int intersectsSphere (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  Sphere s = glmarg::ball<3>(L, 3);
  glmarg::unused(L, 5, 6);
  float t1, t2;
  lua_Integer count = line_sphere_roots(l, s, t1, t2);
  return glmres::all(L, count, t1, t2);
}

int intersectsPlane (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  Plane p = glmarg::plane(L, 3);
  float t;
  // in_plane is asked only when no crossing is found, and makes a line count as a hit if its
  // origin lies in the plane, as for one running within it.
  bool hit = line_plane_crossing(l, p, t) || in_plane(l.p, p);
  return glmres::all(L, hit, t);
}

int intersectsTriangle (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  Triangle tri = glmarg::triangle(L, 3);
  float u = 0.0f, v = 0.0f;
  float t = intersect_triangle_line(tri, l.p, l.dir, u, v);
  // A miss is marked by t = INFINITY, which is returned along with the false.
  return glmres::all(L, t != INFINITY, t, u, v);
}

/* a line not perpendicular to the axis covers all of it */
int projectToAxis (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  glm::vec3 axis = glmarg::vec<3>(L, 3);
  float k = glm::dot(l.dir, axis);
  // Tests whether the squared cosine is at most kFloatEpsilon, multiplied out so that neither
  // vector needs to be unit and nothing is divided. A zero direction or axis also lands here, as 0
  // >= 0, and the interval is the projection of the origin alone.
  if (glm::dot(l.dir, l.dir) * kFloatEpsilon * glm::dot(axis, axis) >= k * k) {
    float t = glm::dot(l.p, axis);
    return glmres::all(L, t, t);
  }
  return glmres::all(L, -INFINITY, INFINITY);
}

// The glmline functions are shared with the ray sub-table, so changing one changes rays as well;
// the unqualified ones belong to lines alone. intersectAABB, intersectSphere and intersectPlane
// are second names for the functions registered just above them.
constexpr gLuaRow rows[] = {
  {"operator_negate", glmline::operator_negate},
  {"operator_equals", glmshared::operator_equals<3>},
  {"operator_add", glmline::operator_add},
  {"operator_sub", glmline::operator_sub},
  {"operator_mul", glmline::operator_mul},
  {"equal", glmshared::equal<3>},
  {"notEqual", glmshared::notEqual<3>},
  {"to_segment", to_segment},
  {"isinf", glmshared::isinf<3>},
  {"isnan", glmshared::isnan<3>},
  {"isfinite", glmshared::isfinite<3>},
  {"getPoint", glmline::getPoint},
  {"closest", glmline::closest},
  {"closestRay", closestRay},
  {"closestLine", closestLine},
  {"closestSegment", closestSegment},
  {"closestTriangle", closestTriangle},
  {"contains", glmline::contains},
  {"containsRay", containsRay},
  {"containsSegment", glmline::containsSegment},
  {"distance", glmline::distance},
  {"distanceRay", distanceRay},
  {"distanceLine", distanceLine},
  {"distanceSegment", distanceSegment},
  {"distanceSphere", glmline::distanceSphere},
  {"intersectsAABB", intersectsAABB},
  {"intersectsSphere", intersectsSphere},
  {"intersectsPlane", intersectsPlane},
  {"intersectsTriangle", intersectsTriangle},
  {"projectToAxis", projectToAxis},
  {"intersectAABB", intersectsAABB},
  {"intersectSphere", intersectsSphere},
  {"intersectPlane", intersectsPlane},
};

}  // namespace

const gLuaRows glm_line_rows{rows};
