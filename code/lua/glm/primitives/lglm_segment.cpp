/*
** The segment sub-table: segments as their endpoints a and b (vector3),
** the fraction t naming a (1 - t) + b t. Box, sphere and triangle tests
** measure from a along the unit direction, so their parameters are
** lengths, not fractions.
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
#include "primitives/lglm_box_members.hpp"
#include "primitives/lglm_primitive_args.hpp"
#include "primitives/lglm_shared.hpp"
#include "primitives/lglm_transform_arg.hpp"


namespace {

using namespace glm_geometry;
using Segment3 = Segment<3>;

/* the point nearest to p with its fraction; a zero-length segment gives
   NaN for both (the clamps keep a NaN) */
Closest<3> nearest (const Segment3 &s, const glm::vec3 &p) {
  Closest<3> r;
  glm::vec3 f = s.b - s.a;
  float t = glm::dot(f, p - s.a) / glm::dot(f, f);
  t = t < 0.0f ? 0.0f : t;
  r.d = t > 1.0f ? 1.0f : t;
  r.point = s.a + f * r.d;
  return r;
}

float offsegment2 (const Segment3 &s, const glm::vec3 &p) {
  glm::vec3 d = p - nearest(s, p).point;
  return glm::dot(d, d);
}

/* the direction b - a made unit twice, as the length-measuring tests take it */
glm::vec3 twiceunit (const Segment3 &s) { return unit<3>(unit<3>(s.b - s.a)); }

int operator_mul (lua_State *L) {
  gTransform t = glm_readtransform(L, 1);
  Segment3 s = glmarg::segment<3>(L, 2);
  if (t.matrix == nullptr)
    return glmres::push(L, Segment3{t.q * s.a, t.q * s.b});
  return glmres::push(L, Segment3{t.affine.point(s.a), t.affine.point(s.b)});
}

int length (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  return glmres::push(L, glm::length(s.b - s.a));
}

int length2 (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  glm::vec3 f = s.b - s.a;
  return glmres::push(L, glm::dot(f, f));
}

int getPoint (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  return glmres::push(L, segment_point<3>(s, glmarg::number(L, 3)));
}

int reverse (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  return glmres::all(L, s.b, s.a);
}

int dir (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  return glmres::push(L, unit<3>(s.b - s.a));
}

int extremePoint (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  glm::vec3 v = glmarg::vec<3>(L, 3);
  return glmres::push(L, glm::dot(s.b - s.a, v) >= 0.0f ? s.b : s.a);
}

int closestPoint (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  Closest<3> c = nearest(s, glmarg::vec<3>(L, 3));
  return glmres::all(L, c.point, c.d);
}

int distance2 (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  glm::vec3 p = glmarg::vec<3>(L, 3);
  Closest<3> c = nearest(s, p);
  return glmres::all(L, glm::dot(p - c.point, p - c.point), c.d);
}

int distance (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  glm::vec3 p = glmarg::vec<3>(L, 3);
  Closest<3> c = nearest(s, p);
  return glmres::all(L, glm::length(p - c.point), c.d);
}

int containsPoint (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  glm::vec3 p = glmarg::vec<3>(L, 3);
  return glmres::push(L, offsegment2(s, p) <= glmarg::number(L, 4, kFloatEpsilon));
}

int containsSegment (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  Segment3 o = glmarg::segment<3>(L, 3);
  float threshold = glmarg::number(L, 5, kFloatEpsilon);
  return glmres::push(L, offsegment2(s, o.a) <= threshold && offsegment2(s, o.b) <= threshold);
}

/* the segment at 1 and 2 against the pair at 3 and 4, the numbers at 5
   and 6 read for their errors */
Segment3 readpair (lua_State *L, Segment3 &other) {
  Segment3 s = glmarg::segment<3>(L, 1);
  other = glmarg::segment<3>(L, 3);
  glmarg::unused(L, 5, 6);
  return s;
}

/* the ray's routine: d along the ray, d2 this segment's fraction */
Closest<3> rayclosest (lua_State *L, Segment3 &s, Line<3> &ray) {
  Segment3 r;
  s = readpair(L, r);
  ray = {r.a, r.b};
  return closest_ray_segment(ray.p, ray.dir, s.a, s.b);
}

int closestRay (lua_State *L) {
  Segment3 s;
  Line<3> ray;
  Closest<3> c = rayclosest(L, s, ray);
  return glmres::all(L, segment_point<3>(s, c.d2), c.d2, c.d);
}

int distanceRay (lua_State *L) {
  Segment3 s;
  Line<3> ray;
  Closest<3> c = rayclosest(L, s, ray);
  return glmres::all(L, glm::length((ray.p + ray.dir * c.d) - segment_point<3>(s, c.d2)), c.d2, c.d);
}

Closest<3> lineclosest (lua_State *L, Line<3> &line) {
  Segment3 l;
  Segment3 s = readpair(L, l);
  line = {l.a, l.b};
  return closest_segment_line(s, line);
}

int closestLine (lua_State *L) {
  Line<3> line;
  Closest<3> c = lineclosest(L, line);
  return glmres::all(L, c.point, c.d, c.d2);
}

/* the line's parameter before the segment's fraction */
int distanceLine (lua_State *L) {
  Line<3> line;
  Closest<3> c = lineclosest(L, line);
  Segment3 s = glmarg::segment<3>(L, 1);
  return glmres::all(L, glm::length((line.p + line.dir * c.d2) - segment_point<3>(s, c.d)), c.d2, c.d);
}

/* the closest pair of two segments and the squared distance between them */
Closest<3> segmentclosest (lua_State *L, float &distance2) {
  Segment3 o;
  Segment3 s = readpair(L, o);
  Closest<3> c = closest_segment_segment<3>(s.a, s.b, o.a, o.b);
  glm::vec3 d = segment_point<3>(o, c.d2) - segment_point<3>(s, c.d);
  distance2 = glm::dot(d, d);
  return c;
}

int closestSegment (lua_State *L) {
  float d2;
  Closest<3> c = segmentclosest(L, d2);
  return glmres::all(L, c.point, c.d, c.d2);
}

int distanceSegment2 (lua_State *L) {
  float d2;
  Closest<3> c = segmentclosest(L, d2);
  return glmres::all(L, d2, c.d, c.d2);
}

int distanceSegment (lua_State *L) {
  float d2;
  Closest<3> c = segmentclosest(L, d2);
  return glmres::all(L, std::sqrt(d2), c.d, c.d2);
}

int intersectsSegment (lua_State *L) {
  float d2;
  Closest<3> c = segmentclosest(L, d2);
  return glmres::all(L, std::sqrt(d2) <= kFloatEpsilon, c.d, c.d2);
}

int closestTriangle (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  Triangle tri = glmarg::triangle(L, 3);
  float u = 0.0f, v = 0.0f, t = 0.0f;
  closest_segment_triangle(tri, s.a, s.b, u, v, t);
  return glmres::all(L, segment_point<3>(s, t), t, u, v);
}

/* the signed heights of the endpoints over a plane */
void heights (lua_State *L, float &ha, float &hb) {
  Segment3 s = glmarg::segment<3>(L, 1);
  Plane p = glmarg::plane(L, 3);
  ha = glm::dot(p.normal, s.a) - p.d;
  hb = glm::dot(p.normal, s.b) - p.d;
}

int distancePlane (lua_State *L) {
  float ha, hb;
  heights(L, ha, hb);
  return glmres::push(L, ha * hb <= 0.0f ? 0.0f : glm::min(std::fabs(ha), std::fabs(hb)));
}

int intersectsPlane (lua_State *L) {
  float ha, hb;
  heights(L, ha, hb);
  return glmres::push(L, ha * hb <= 0.0f);
}

/* the roots as fractions when the sphere meets the segment, else as the
   distances from a with the count 0 */
int intersectsSphere (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  Sphere sphere = glmarg::ball<3>(L, 3);
  glmarg::unused(L, 5, 6);
  float t1, t2;
  lua_Integer count = line_sphere_roots({s.a, twiceunit(s)}, sphere, t1, t2);
  float length = glm::length(s.b - s.a);
  if (t2 < 0.0f || t1 > length)
    return glmres::all(L, lua_Integer{0}, t1, t2);
  return glmres::all(L, count, t1 / length, t2 / length);
}

int intersectsAABB (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  Box<3> b = glmarg::box<3>(L, 3);
  if (glm::length(s.b - s.a) <= kFloatEpsilon)
    return glmres::all(L, glmbox::inside<3>(b, s.a), 0.0f, 1.0f);
  float near = glmarg::number(L, 5, 0.0f), far = glmarg::number(L, 6, 1.0f);
  bool hit = slab_interval<3>(b, {s.a, twiceunit(s)}, near, far);
  return glmres::all(L, hit, near, far);
}

int intersectsTriangle (lua_State *L) {
  Segment3 s = glmarg::segment<3>(L, 1);
  Triangle tri = glmarg::triangle(L, 3);
  float u = 0.0f, v = 0.0f;
  float t = intersect_triangle_line(tri, s.a, twiceunit(s), u, v);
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
  {"length", length},
  {"length2", length2},
  {"isfinite", glmshared::isfinite<3>},
  {"getPoint", getPoint},
  {"centerPoint", glmshared::centerPoint<3>},
  {"centroid", glmshared::centerPoint<3>},
  {"reverse", reverse},
  {"dir", dir},
  {"extremePoint", extremePoint},
  {"closestPoint", closestPoint},
  {"closestRay", closestRay},
  {"closestLine", closestLine},
  {"closestSegment", closestSegment},
  {"containsPoint", containsPoint},
  {"containsSegment", containsSegment},
  {"closestTriangle", closestTriangle},
  {"distance2", distance2},
  {"distanceSegment2", distanceSegment2},
  {"distance", distance},
  {"distanceRay", distanceRay},
  {"distanceLine", distanceLine},
  {"distanceSegment", distanceSegment},
  {"distancePlane", distancePlane},
  {"intersectsSphere", intersectsSphere},
  {"intersectsAABB", intersectsAABB},
  {"intersectsPlane", intersectsPlane},
  {"intersectsSegment", intersectsSegment},
  {"intersectsTriangle", intersectsTriangle},
};

}  // namespace

const gLuaRows glm_segment_rows{rows};
