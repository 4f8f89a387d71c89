/*
** The ray sub-table: half-lines from an origin along a direction. The
** point functions are the line's own; the closest points keep the ray's
** parameter at 0 or above, and the box, sphere and triangle tests make
** the direction unit first.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include "lua.h"

#include "geometry/lglm_closest.hpp"
#include "geometry/lglm_lines.hpp"
#include "geometry/lglm_transform.hpp"
#include "geometry/lglm_triangle.hpp"
#include "module/lglm_families.hpp"
#include "primitives/lglm_line.hpp"
#include "primitives/lglm_primitive_args.hpp"
#include "primitives/lglm_shared.hpp"


namespace {

using namespace glm_geometry;

using Routine = Closest<3> (*) (const Point<3> &, const Point<3> &, const Point<3> &, const Point<3> &);

/* the ray at 1 and 2, the other primitive at 3 and 4; the numbers at 5 and
   6 are read and do not change the result */
Closest<3> closestpair (lua_State *L, Routine routine, Line<3> &other) {
  Line<3> ray = glmarg::line<3>(L, 1);
  other = glmarg::line<3>(L, 3);
  glmarg::unused(L, 5, 6);
  return routine(ray.p, ray.dir, other.p, other.dir);
}

template <Routine R>
int closest (lua_State *L) {
  Line<3> other;
  Closest<3> c = closestpair(L, R, other);
  return glmres::all(L, c.point, c.d, c.d2);
}

/* the other point: along a ray or line, or the segment's fraction */
template <Routine R, bool OnSegment>
int distance (lua_State *L) {
  Line<3> other;
  Closest<3> c = closestpair(L, R, other);
  glm::vec3 q = OnSegment ? segment_point<3>({other.p, other.dir}, c.d2) : other.p + other.dir * c.d2;
  return glmres::all(L, glm::length(q - c.point), c.d, c.d2);
}

Line<3> unitray (lua_State *L) {
  Line<3> ray = glmarg::line<3>(L, 1);
  return ray_from_pos_dir(ray.p, ray.dir);
}

/* from inside, both parameters are the exit; a sphere behind counts 0 */
int intersectsSphere (lua_State *L) {
  Line<3> ray = unitray(L);
  Sphere s = glmarg::ball<3>(L, 3);
  glmarg::unused(L, 5, 6);
  float t1, t2;
  lua_Integer count = line_sphere_roots(ray, s, t1, t2);
  if (count == 2 && t1 < 0.0f)
    t1 = t2;
  return glmres::all(L, t1 >= 0.0f ? count : lua_Integer{0}, t1, t2);
}

int intersectsAABB (lua_State *L) {
  Line<3> ray = unitray(L);
  Box<3> b = glmarg::box<3>(L, 3);
  float near = glmarg::number(L, 5, 0.0f), far = glmarg::number(L, 6, INFINITY);
  bool hit = slab_interval<3>(b, ray, near, far);
  return glmres::all(L, hit, near, far);
}

int intersectsPlane (lua_State *L) {
  Line<3> ray = glmarg::line<3>(L, 1);
  Plane p = glmarg::plane(L, 3);
  float t;
  bool hit = line_plane_crossing(ray, p, t) ? t >= 0.0f : in_plane(ray.p, p);
  return glmres::all(L, hit, t);
}

int intersectsTriangle (lua_State *L) {
  Line<3> ray = unitray(L);
  Triangle tri = glmarg::triangle(L, 3);
  float u = 0.0f, v = 0.0f;
  float t = intersect_triangle_line(tri, ray.p, ray.dir, u, v);
  return glmres::all(L, t >= 0.0f && t != INFINITY, t, u, v);
}

int projectToAxis (lua_State *L) {
  Line<3> ray = glmarg::line<3>(L, 1);
  glm::vec3 axis = glmarg::vec<3>(L, 3);
  float lo = glm::dot(ray.p, axis), hi = lo;
  float k = glm::dot(ray.dir, axis);
  if (k > kFloatEpsilon)
    hi = INFINITY;
  else if (k < -kFloatEpsilon)
    lo = -INFINITY;
  return glmres::all(L, lo, hi);
}

constexpr gLuaRow rows[] = {
  {"operator_negate", glmline::operator_negate},
  {"operator_equals", glmshared::operator_equals<3>},
  {"operator_add", glmline::operator_add},
  {"operator_sub", glmline::operator_sub},
  {"operator_mul", glmline::operator_mul},
  {"equal", glmshared::equal<3>},
  {"notEqual", glmshared::notEqual<3>},
  {"isinf", glmshared::isinf<3>},
  {"isnan", glmshared::isnan<3>},
  {"isfinite", glmshared::isfinite<3>},
  {"getPoint", glmline::getPoint},
  {"closest", glmline::closest},
  {"closestRay", closest<closest_ray_ray>},
  {"closestLine", closest<closest_ray_line>},
  {"closestSegment", closest<closest_ray_segment>},
  {"contains", glmline::contains},
  {"containsSegment", glmline::containsSegment},
  {"distance", glmline::distance},
  {"distanceRay", distance<closest_ray_ray, false>},
  {"distanceLine", distance<closest_ray_line, false>},
  {"distanceSegment", distance<closest_ray_segment, true>},
  {"distanceSphere", glmline::distanceSphere},
  {"intersectsSphere", intersectsSphere},
  {"intersectsAABB", intersectsAABB},
  {"intersectsTriangle", intersectsTriangle},
  {"intersectPlane", intersectsPlane},
  {"projectToAxis", projectToAxis},
  {"intersectSphere", intersectsSphere},
  {"intersectAABB", intersectsAABB},
  {"intersectPlane", intersectsPlane},
};

}  // namespace

const gLuaRows glm_ray_rows{rows};
