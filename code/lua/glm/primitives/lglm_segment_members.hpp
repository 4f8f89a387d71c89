/*
** The segment functions that segments and 2D segments share by dimension:
** built once over N and registered by the segment (N = 3) and segment2d
** (N = 2) sub-tables. A segment is its endpoints a and b at arguments 1
** and 2; its fraction t names a (1 - t) + b t.
*/

#ifndef lglm_segment_members_hpp
#define lglm_segment_members_hpp

#include <cmath>

#include "lua.h"

#include "geometry/lglm_closest.hpp"
#include "geometry/lglm_lines.hpp"
#include "primitives/lglm_box_members.hpp"
#include "primitives/lglm_primitive_args.hpp"


namespace glmsegment {

using namespace glm_geometry;

/* the point nearest to p with its fraction; a zero-length segment gives
   NaN for both (the clamps keep a NaN) */
template <int N>
Closest<N> nearest (const Segment<N> &s, const Vec<N> &p) {
  Closest<N> r;
  Vec<N> f = s.b - s.a;
  float t = glm::dot(f, p - s.a) / glm::dot(f, f);
  t = t < 0.0f ? 0.0f : t;
  r.d = t > 1.0f ? 1.0f : t;
  r.point = s.a + f * r.d;
  return r;
}

template <int N>
float offsegment2 (const Segment<N> &s, const Vec<N> &p) {
  Vec<N> d = p - nearest<N>(s, p).point;
  return glm::dot(d, d);
}

/* the direction b - a made unit twice, as the length-measuring tests take it */
template <int N>
Vec<N> twiceunit (const Segment<N> &s) { return unit<N>(unit<N>(s.b - s.a)); }

template <int N>
int length (lua_State *L) {
  Segment<N> s = glmarg::segment<N>(L, 1);
  return glmres::push(L, glm::length(s.b - s.a));
}

template <int N>
int length2 (lua_State *L) {
  Segment<N> s = glmarg::segment<N>(L, 1);
  Vec<N> f = s.b - s.a;
  return glmres::push(L, glm::dot(f, f));
}

template <int N>
int getPoint (lua_State *L) {
  Segment<N> s = glmarg::segment<N>(L, 1);
  return glmres::push(L, segment_point<N>(s, glmarg::number(L, 3)));
}

template <int N>
int reverse (lua_State *L) {
  Segment<N> s = glmarg::segment<N>(L, 1);
  return glmres::all(L, s.b, s.a);
}

template <int N>
int dir (lua_State *L) {
  Segment<N> s = glmarg::segment<N>(L, 1);
  return glmres::push(L, unit<N>(s.b - s.a));
}

template <int N>
int extremePoint (lua_State *L) {
  Segment<N> s = glmarg::segment<N>(L, 1);
  Vec<N> v = glmarg::vec<N>(L, 3);
  return glmres::push(L, glm::dot(s.b - s.a, v) >= 0.0f ? s.b : s.a);
}

template <int N>
int closestPoint (lua_State *L) {
  Segment<N> s = glmarg::segment<N>(L, 1);
  Closest<N> c = nearest<N>(s, glmarg::vec<N>(L, 3));
  return glmres::all(L, c.point, c.d);
}

template <int N>
int distance2 (lua_State *L) {
  Segment<N> s = glmarg::segment<N>(L, 1);
  Vec<N> p = glmarg::vec<N>(L, 3);
  Closest<N> c = nearest<N>(s, p);
  return glmres::all(L, glm::dot(p - c.point, p - c.point), c.d);
}

template <int N>
int distance (lua_State *L) {
  Segment<N> s = glmarg::segment<N>(L, 1);
  Vec<N> p = glmarg::vec<N>(L, 3);
  Closest<N> c = nearest<N>(s, p);
  return glmres::all(L, glm::length(p - c.point), c.d);
}

template <int N>
int containsPoint (lua_State *L) {
  Segment<N> s = glmarg::segment<N>(L, 1);
  Vec<N> p = glmarg::vec<N>(L, 3);
  return glmres::push(L, offsegment2<N>(s, p) <= glmarg::number(L, 4, kFloatEpsilon));
}

template <int N>
int containsSegment (lua_State *L) {
  Segment<N> s = glmarg::segment<N>(L, 1);
  Segment<N> o = glmarg::segment<N>(L, 3);
  float threshold = glmarg::number(L, 5, kFloatEpsilon);
  return glmres::push(L, offsegment2<N>(s, o.a) <= threshold && offsegment2<N>(s, o.b) <= threshold);
}

/* the segment at 1 and 2 against the pair at 3 and 4, the numbers at 5
   and 6 read for their errors */
template <int N>
Segment<N> readpair (lua_State *L, Segment<N> &other) {
  Segment<N> s = glmarg::segment<N>(L, 1);
  other = glmarg::segment<N>(L, 3);
  glmarg::unused(L, 5, 6);
  return s;
}

/* the ray's routine: d along the ray, d2 this segment's fraction */
template <int N>
Closest<N> rayclosest (lua_State *L, Segment<N> &s, Line<N> &ray) {
  Segment<N> r;
  s = readpair<N>(L, r);
  ray = {r.a, r.b};
  if constexpr (N == 2)
    return closest_segment2d_ray(ray.p, ray.dir, s.a, s.b);
  else
    return closest_ray_segment(ray.p, ray.dir, s.a, s.b);
}

template <int N>
int closestRay (lua_State *L) {
  Segment<N> s;
  Line<N> ray;
  Closest<N> c = rayclosest<N>(L, s, ray);
  return glmres::all(L, segment_point<N>(s, c.d2), c.d2, c.d);
}

template <int N>
int distanceRay (lua_State *L) {
  Segment<N> s;
  Line<N> ray;
  Closest<N> c = rayclosest<N>(L, s, ray);
  return glmres::all(L, glm::length((ray.p + ray.dir * c.d) - segment_point<N>(s, c.d2)), c.d2, c.d);
}

template <int N>
Closest<N> lineclosest (lua_State *L, Segment<N> &s, Line<N> &line) {
  Segment<N> l;
  s = readpair<N>(L, l);
  line = {l.a, l.b};
  return closest_segment_line<N>(s, line);
}

template <int N>
int closestLine (lua_State *L) {
  Segment<N> s;
  Line<N> line;
  Closest<N> c = lineclosest<N>(L, s, line);
  return glmres::all(L, c.point, c.d, c.d2);
}

/* the line's parameter before the segment's fraction */
template <int N>
int distanceLine (lua_State *L) {
  Segment<N> s;
  Line<N> line;
  Closest<N> c = lineclosest<N>(L, s, line);
  return glmres::all(L, glm::length((line.p + line.dir * c.d2) - segment_point<N>(s, c.d)), c.d2, c.d);
}

/* the closest pair of two segments and the squared distance between them */
template <int N>
Closest<N> segmentclosest (lua_State *L, float &distance2) {
  Segment<N> o;
  Segment<N> s = readpair<N>(L, o);
  Closest<N> c = closest_segment_segment<N>(s.a, s.b, o.a, o.b);
  Vec<N> d = segment_point<N>(o, c.d2) - segment_point<N>(s, c.d);
  distance2 = glm::dot(d, d);
  return c;
}

template <int N>
int closestSegment (lua_State *L) {
  float d2;
  Closest<N> c = segmentclosest<N>(L, d2);
  return glmres::all(L, c.point, c.d, c.d2);
}

template <int N>
int distanceSegment2 (lua_State *L) {
  float d2;
  Closest<N> c = segmentclosest<N>(L, d2);
  return glmres::all(L, d2, c.d, c.d2);
}

template <int N>
int distanceSegment (lua_State *L) {
  float d2;
  Closest<N> c = segmentclosest<N>(L, d2);
  return glmres::all(L, std::sqrt(d2), c.d, c.d2);
}

template <int N>
int intersectsSegment (lua_State *L) {
  float d2;
  Closest<N> c = segmentclosest<N>(L, d2);
  return glmres::all(L, std::sqrt(d2) <= kFloatEpsilon, c.d, c.d2);
}

/* the endpoints' signed heights over a plane (normal, offset) at 3 and 4 */
template <int N>
void heights (lua_State *L, float &ha, float &hb) {
  Segment<N> s = glmarg::segment<N>(L, 1);
  Vec<N> normal = glmarg::vec<N>(L, 3);
  float offset = glmarg::number(L, 4);
  ha = glm::dot(normal, s.a) - offset;
  hb = glm::dot(normal, s.b) - offset;
}

template <int N>
int distancePlane (lua_State *L) {
  float ha, hb;
  heights<N>(L, ha, hb);
  return glmres::push(L, ha * hb <= 0.0f ? 0.0f : glm::min(std::fabs(ha), std::fabs(hb)));
}

template <int N>
int intersectsAABB (lua_State *L) {
  Segment<N> s = glmarg::segment<N>(L, 1);
  Box<N> b = glmarg::box<N>(L, 3);
  if (glm::length(s.b - s.a) <= kFloatEpsilon)
    return glmres::all(L, glmbox::inside<N>(b, s.a), 0.0f, 1.0f);
  float near = glmarg::number(L, 5, 0.0f), far = glmarg::number(L, 6, 1.0f);
  bool hit = slab_interval<N>(b, {s.a, twiceunit<N>(s)}, near, far);
  return glmres::all(L, hit, near, far);
}

}  // namespace glmsegment

#endif
