/*
** The segment sub-table: segments as their endpoints a and b (vector3).
** The functions a 2D segment shares come from the dimension templates;
** those here are the segment's own: the transform and the sphere, plane
** and triangle tests, which measure from a along the unit direction, so
** their parameters are lengths, not fractions.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include "lua.h"

#include "geometry/lglm_transform.hpp"
#include "geometry/lglm_triangle.hpp"
#include "module/lglm_families.hpp"
#include "primitives/lglm_segment_members.hpp"
#include "primitives/lglm_shared.hpp"
#include "primitives/lglm_transform_arg.hpp"


namespace {

using namespace glm_geometry;
using Segment3 = Segment<3>;

int operator_mul (lua_State *L) {
  gTransform t = glm_readtransform(L, 1);
  Segment3 s = glmarg::segment<3>(L, 2);
  if (t.matrix == nullptr)
    return glmres::push(L, Segment3{t.q * s.a, t.q * s.b});
  return glmres::push(L, Segment3{t.affine.point(s.a), t.affine.point(s.b)});
}

int closestTriangle (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  Triangle tri = glmarg::triangle(L, 3);
  float u = 0.0f, v = 0.0f, t = 0.0f;
  closest_segment_triangle(tri, s.a, s.b, u, v, t);
  return glmres::all(L, segment_point<3>(s, t), t, u, v);
}

int intersectsPlane (lua_State *L) {
  float ha, hb;
  glmsegment::heights<3>(L, ha, hb);
  return glmres::push(L, ha * hb <= 0.0f);
}

/* the roots as fractions when the sphere meets the segment, else as the
   distances from a with the count 0 */
int intersectsSphere (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  Sphere sphere = glmarg::ball<3>(L, 3);
  glmarg::unused(L, 5, 6);
  float t1, t2;
  lua_Integer count = line_sphere_roots<3>({s.a, glmsegment::twiceunit<3>(s)}, sphere, t1, t2);
  float length = glm::length(s.b - s.a);
  if (t2 < 0.0f || t1 > length)
    return glmres::all(L, lua_Integer{0}, t1, t2);
  return glmres::all(L, count, t1 / length, t2 / length);
}

int intersectsTriangle (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  Triangle tri = glmarg::triangle(L, 3);
  float u = 0.0f, v = 0.0f;
  float t = intersect_triangle_line(tri, s.a, glmsegment::twiceunit<3>(s), u, v);
  return glmres::all(L, t >= 0.0f && t <= glm::length(s.b - s.a), t, u, v);
}

constexpr gLuaRow rows[] = {
  {"operator_negate", glmshared::operator_negate<3>},
  {"operator_equals", glmshared::operator_equals<3>},
  {"operator_add", glmshared::operator_add<3>},
  {"operator_sub", glmshared::operator_sub<3>},
  {"operator_mul", operator_mul},
  {"equal", glmshared::equal<3>},
  {"notEqual", glmshared::notEqual<3>},
  {"length", glmsegment::length<3>},
  {"length2", glmsegment::length2<3>},
  {"isfinite", glmshared::isfinite<3>},
  {"getPoint", glmsegment::getPoint<3>},
  {"centerPoint", glmshared::centerPoint<3>},
  {"centroid", glmshared::centerPoint<3>},
  {"reverse", glmsegment::reverse<3>},
  {"dir", glmsegment::dir<3>},
  {"extremePoint", glmsegment::extremePoint<3>},
  {"closestPoint", glmsegment::closestPoint<3>},
  {"closestRay", glmsegment::closestRay<3>},
  {"closestLine", glmsegment::closestLine<3>},
  {"closestSegment", glmsegment::closestSegment<3>},
  {"containsPoint", glmsegment::containsPoint<3>},
  {"containsSegment", glmsegment::containsSegment<3>},
  {"closestTriangle", closestTriangle},
  {"distance2", glmsegment::distance2<3>},
  {"distanceSegment2", glmsegment::distanceSegment2<3>},
  {"distance", glmsegment::distance<3>},
  {"distanceRay", glmsegment::distanceRay<3>},
  {"distanceLine", glmsegment::distanceLine<3>},
  {"distanceSegment", glmsegment::distanceSegment<3>},
  {"distancePlane", glmsegment::distancePlane<3>},
  {"intersectsSphere", intersectsSphere},
  {"intersectsAABB", glmsegment::intersectsAABB<3>},
  {"intersectsPlane", intersectsPlane},
  {"intersectsSegment", glmsegment::intersectsSegment<3>},
  {"intersectsTriangle", intersectsTriangle},
};

}  // namespace

const gLuaRows glm_segment_rows{rows};
