/*
** The plane sub-table's queries on the plane (n, d) at arguments 1 and 2
** and the primitive after it. s(x) = n . x - d throughout; n is never
** normalised.
*/

#define LUA_CORE

#include "lprefix.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lua.h"

#include "geometry/lglm_planes.hpp"
#include "primitives/lglm_plane_queries.hpp"
#include "primitives/lglm_primitive_args.hpp"


namespace glmplane {

using namespace glm_geometry;

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

int pushextent (lua_State *L, float smin, float smax, float d) {
  return glmres::push(L, extent_distance(smin - d, smax - d));
}

/* within t of the plane */
bool near (const Plane &p, const glm::vec3 &x, float t) { return t >= std::fabs(signed_distance(p, x)); }

}  // namespace

int distance (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  return glmres::push(L, std::fabs(signed_distance(p, glmarg::vec<3>(L, 3))));
}

/* 0 for a segment touching or crossing the plane, else its nearer end's */
int distanceSegment (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Segment<3> s = glmarg::segment<3>(L, 3);
  float sa = signed_distance(p, s.a), sb = signed_distance(p, s.b);
  if (sb * sa <= 0.0f)
    return glmres::push(L, 0.0f);
  return glmres::push(L, std::min(std::fabs(sa), std::fabs(sb)));
}

/* a NaN gap gives 0 */
int distanceSphere (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Sphere s = glmarg::ball<3>(L, 3);
  float g = std::fabs(signed_distance(p, s.centre)) - s.radius;
  return glmres::push(L, g > 0.0f ? g : 0.0f);
}

int signedDistance (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  return glmres::push(L, signed_distance(p, glmarg::vec<3>(L, 3)));
}

/* a line not parallel to the plane crosses it */
int signedDistanceLine (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Line<3> l = glmarg::line<3>(L, 3);
  float un = glm::dot(l.dir, p.normal);
  if (glm::dot(l.dir, l.dir) * kFloatEpsilon * glm::dot(p.normal, p.normal) >= un * un) {
    float q = glm::dot(l.p, p.normal);
    return pushextent(L, q, q, p.d);
  }
  return pushextent(L, -kInfinity, kInfinity, p.d);
}

int signedDistanceSegment (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Segment<3> s = glmarg::segment<3>(L, 3);
  float a = glm::dot(s.a, p.normal), b = glm::dot(s.b, p.normal);
  return pushextent(L, std::min(a, b), std::max(a, b), p.d);
}

/* the ray runs to infinity on the side its direction points to */
int signedDistanceRay (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Line<3> r = glmarg::line<3>(L, 3);
  float k = glm::dot(r.dir, p.normal), q = glm::dot(r.p, p.normal);
  if (k > kFloatEpsilon)
    return pushextent(L, q, kInfinity, p.d);
  if (k < -kFloatEpsilon)
    return pushextent(L, -kInfinity, q, p.d);
  return pushextent(L, q, q, p.d);
}

int signedDistanceAABB (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Box<3> b = glmarg::box<3>(L, 3);
  glm::vec3 m = (b.max + b.min) * 0.5f, e = b.max - m;
  float rho = std::fabs(glm::dot(glm::abs(p.normal), e));
  float c = glm::dot(p.normal, m);
  return pushextent(L, c - rho, c + rho, p.d);
}

int signedDistanceSphere (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Sphere s = glmarg::ball<3>(L, 3);
  float c = glm::dot(s.centre, p.normal);
  return pushextent(L, c - s.radius, s.radius + c, p.d);
}

int signedDistanceTriangle (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Triangle t = glmarg::triangle(L, 3);
  float a = glm::dot(t.a, p.normal), b = glm::dot(t.b, p.normal), c = glm::dot(t.c, p.normal);
  return pushextent(L, std::min({a, b, c}), std::max({a, b, c}), p.d);
}

/* where the ray meets the plane ahead of its start, else its start
   projected */
int closestPointRay (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Line<3> r = glmarg::line<3>(L, 3);
  float k = glm::dot(r.dir, p.normal);
  if (std::fabs(k) >= kFloatEpsilon) {
    float t = (p.d - glm::dot(r.p, p.normal)) / k;
    if (t >= 0.0f)
      return glmres::push(L, r.p + r.dir * t);
  }
  return glmres::push(L, plane_project(p, r.p));
}

/* a segment parallel to the plane projects its end of the smaller |n . x|
   (b on ties); any other its point on the plane, clamped to the segment */
int closestPointSegment (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Segment<3> s = glmarg::segment<3>(L, 3);
  float la = glm::dot(s.a, p.normal), lb = glm::dot(s.b, p.normal);
  if (std::fabs(lb - la) < kFloatEpsilon)
    return glmres::push(L, plane_project(p, std::fabs(lb) > std::fabs(la) ? s.a : s.b));
  float t = (p.d - la) / (lb - la);
  if (0.0f > t)
    t = 0.0f;
  if (1.0f < t)
    t = 1.0f;
  return glmres::push(L, plane_project(p, s.b * t + s.a * (1.0f - t)));
}

int contains (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  glm::vec3 x = glmarg::vec<3>(L, 3);
  return glmres::push(L, near(p, x, glmarg::number(L, 4, kFloatEpsilon)));
}

/* the origin within t and the direction in the plane */
int containsLine (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Line<3> l = glmarg::line<3>(L, 3);
  float t = glmarg::number(L, 5, kFloatEpsilon);
  float un = glm::dot(l.dir, p.normal);
  return glmres::push(L, near(p, l.p, t) && glm::dot(l.dir, l.dir) * t * glm::dot(p.normal, p.normal) >= un * un);
}

int containsSegment (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Segment<3> s = glmarg::segment<3>(L, 3);
  float t = glmarg::number(L, 5, kFloatEpsilon);
  return glmres::push(L, near(p, s.a, t) && near(p, s.b, t));
}

int containsTriangle (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Triangle tri = glmarg::triangle(L, 3);
  float t = glmarg::number(L, 6, kFloatEpsilon);
  return glmres::push(L, near(p, tri.a, t) && near(p, tri.b, t) && near(p, tri.c, t));
}

int intersectsLine (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Line<3> l = glmarg::line<3>(L, 3);
  float t;
  bool found = plane_line_meet(p, l.p, l.dir, t);
  return glmres::all(L, found, t);
}

int intersectsRay (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Line<3> r = glmarg::line<3>(L, 3);
  float t;
  bool found = plane_line_meet(p, r.p, r.dir, t);
  return glmres::all(L, found && t >= 0.0f, t);
}

/* t as the fraction of the segment */
int intersectsSegment (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Segment<3> s = glmarg::segment<3>(L, 3);
  float length = glm::length(s.b - s.a), t;
  if (!plane_line_meet(p, s.a, (s.b - s.a) * (1.0f / length), t))
    return glmres::all(L, false, 0.0f);
  t /= length;
  return glmres::all(L, 0.0f <= t && t <= 1.0f, t);
}

/* a second or third corner on the other side of the first, or on it */
int intersectsTriangle (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Triangle t = glmarg::triangle(L, 3);
  float s1 = signed_distance(p, t.a);
  return glmres::push(L, signed_distance(p, t.b) * s1 <= 0.0f || signed_distance(p, t.c) * s1 <= 0.0f);
}

int intersectsSphere (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Sphere s = glmarg::ball<3>(L, 3);
  return glmres::push(L, s.radius >= std::fabs(signed_distance(p, s.centre)));
}

int intersectsAABB (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Box<3> b = glmarg::box<3>(L, 3);
  glm::vec3 m = (b.max + b.min) * 0.5f, e = (b.max - b.min) * 0.5f;
  glm::vec3 n = glm::abs(p.normal);
  return glmres::push(L, n.x * e.x + n.y * e.y + n.z * e.z >= std::fabs(signed_distance(p, m)));
}

/* the one point of three planes whose determinant, with its sign, is at
   least 2^-23; false alone otherwise */
int intersectsPlane (lua_State *L) {
  Plane p = glmarg::plane(L, 1), q = glmarg::plane(L, 3), r = glmarg::plane(L, 5);
  glm::vec3 pq = glm::cross(p.normal, q.normal);
  float det = glm::dot(r.normal, pq);
  if (!(det >= kFloatEpsilon))
    return glmres::push(L, false);
  glm::vec3 x = (p.d * glm::cross(q.normal, r.normal) + q.d * glm::cross(r.normal, p.normal) + r.d * pq) / det;
  return glmres::all(L, true, x);
}

/* the crossing point replaces the end on the negative side */
int clipSegment (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Segment<3> s = glmarg::segment<3>(L, 3);
  float t;
  if (plane_line_meet(p, s.a, s.b - s.a, t) && 0.0f < t && t < 1.0f) {
    glm::vec3 x = s.a + (s.b - s.a) * t;
    return signed_distance(p, s.a) >= 0.0f ? glmres::all(L, s.a, x) : glmres::all(L, x, s.b);
  }
  return glmres::push(L, s);
}

/* 1 and the ray into the positive side; else 0 (discarded) or 2 (kept
   whole) with the line unchanged */
int clipLine (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Line<3> l = glmarg::line<3>(L, 3);
  float t;
  if (plane_line_meet(p, l.p, l.dir, t)) {
    glm::vec3 dir = glm::dot(l.dir, p.normal) < 0.0f ? -l.dir : l.dir;
    return glmres::all(L, lua_Integer{1}, l.p + l.dir * t, dir);
  }
  return glmres::all(L, lua_Integer{signed_distance(p, l.p) > 0.0f ? 2 : 0}, l.p, l.dir);
}

/* nil, one triangle or two */
int clipTriangle (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  glm::vec3 out[6];
  int n = plane_clip_triangle(p, glmarg::triangle(L, 3), out);
  if (n == 0) {
    lua_pushnil(L);
    return 1;
  }
  for (int i = 0; i < n; i++)
    glmres::push(L, out[i]);
  return n;
}

}  // namespace glmplane
