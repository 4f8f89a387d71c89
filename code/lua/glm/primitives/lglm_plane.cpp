/*
** The plane sub-table: planes as a normal (vector3) and an offset d, the
** points x with n . x = d. Operators, constructors, side tests, points on
** the plane, projections and the projection and mirror matrices here; the
** distances, containment, crossings and clipping in lglm_plane_queries.
** The comparisons are the sphere's very functions.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include "lua.h"

#include "geometry/lglm_lines.hpp"
#include "geometry/lglm_planes.hpp"
#include "lglm_results.hpp"
#include "module/lglm_families.hpp"
#include "primitives/lglm_ball_members.hpp"
#include "primitives/lglm_plane_queries.hpp"
#include "primitives/lglm_primitive_args.hpp"
#include "primitives/lglm_transform_arg.hpp"


namespace {

using namespace glm_geometry;

int operator_negate (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  return glmres::push(L, Plane{-p.normal, p.d});
}

template <int Sign>
int move (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  float along = glm::dot(p.normal, glmarg::vec<3>(L, 3));
  return glmres::push(L, Plane{p.normal, p.d - static_cast<float>(Sign) * along});
}

/* 3x3 and 3x4 (and a quat's rotation) keep the offset; 4x3 and 4x4 move
   it by their translation */
int operator_mul (lua_State *L) {
  gTransform m = glm_readtransform(L, 1);
  Plane p = glmarg::plane(L, 2);
  if (m.matrix == nullptr)
    return glmres::push(L, plane_transform(glm::mat3_cast(m.q), p));
  if (m.matrix->columns == 3)
    return glmres::push(L, plane_transform(m.affine.linear, p));
  return glmres::push(L, plane_transform(m.affine.linear, m.affine.translation, p));
}

/* w made perpendicular to the direction and normalised, through o */
Plane fromdirection (const glm::vec3 &o, const glm::vec3 &u, const glm::vec3 &w) {
  glm::vec3 n = unit<3>(w - u * (glm::dot(u, w) / glm::dot(u, u)));
  return {n, glm::dot(n, o)};
}

int fromRay (lua_State *L) {
  Line<3> l = glmarg::line<3>(L, 1);
  return glmres::push(L, fromdirection(l.p, l.dir, glmarg::vec<3>(L, 3)));
}

int fromLineSegment (lua_State *L) {
  Segment<3> s = glmarg::segment<3>(L, 1);
  return glmres::push(L, fromdirection(s.a, s.b - s.a, glmarg::vec<3>(L, 3)));
}

int fromPointNormal (lua_State *L) {
  glm::vec3 p = glmarg::vec<3>(L, 1), n = glmarg::vec<3>(L, 2);
  return glmres::push(L, Plane{n, glm::dot(n, p)});
}

int fromPoints (lua_State *L) {
  Triangle t = glmarg::triangle(L, 1);
  glm::vec3 c = glm::cross(t.b - t.a, t.c - t.a);
  float l = glm::length(c);
  if (!(l > kFloatEpsilon))
    return glmres::push(L, Plane{glm::vec3(0.0f, 0.0f, 1.0f), 0.0f});
  glm::vec3 n = c / l;
  return glmres::push(L, Plane{n, glm::dot(t.a, n)});
}

int isDegenerate (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  return glmres::push(L, !allfinite<3>(p.normal) || glm::length(p.normal) <= kFloatEpsilon || !std::isfinite(p.d));
}

/* the normals alone, strictly within the tolerance per component */
int isParallel (lua_State *L) {
  Plane p = glmarg::plane(L, 1), q = glmarg::plane(L, 3);
  float t = glmarg::number(L, 5, kFloatEpsilon);
  return glmres::push(L, glm::all(glm::lessThan(glm::abs(p.normal - q.normal), glm::vec3(t))));
}

int areOnSameSide (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  glm::vec3 a = glmarg::vec<3>(L, 3), b = glmarg::vec<3>(L, 4);
  return glmres::push(L, signed_distance(p, a) * signed_distance(p, b) >= 0.0f);
}

/* 1 when all three lie above -t, else -1 when all lie below t, else 0 */
int examineSide (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Triangle tri = glmarg::triangle(L, 3);
  float t = glmarg::number(L, 6, kFloatEpsilon);
  float s[3] = {signed_distance(p, tri.a), signed_distance(p, tri.b), signed_distance(p, tri.c)};
  bool above = true, below = true;
  for (float x : s) {
    above = above && x >= -t;
    below = below && x <= t;
  }
  return glmres::push(L, lua_Integer{above ? 1 : below ? -1 : 0});
}

int isInPositiveDirection (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  return glmres::push(L, glm::dot(p.normal, glmarg::vec<3>(L, 3)) >= 0.0f);
}

int isOnPositiveSide (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  return glmres::push(L, signed_distance(p, glmarg::vec<3>(L, 3)) >= 0.0f);
}

int passesThroughOrigin (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  return glmres::push(L, glmarg::number(L, 3, kFloatEpsilon) >= std::fabs(p.d));
}

/* the cosine of the angle between unit normals */
int angle (lua_State *L) {
  Plane p = glmarg::plane(L, 1), q = glmarg::plane(L, 3);
  return glmres::push(L, glm::dot(p.normal, q.normal));
}

int reverseNormal (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  return glmres::push(L, Plane{-p.normal, -p.d});
}

int pointOnPlane (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  return glmres::push(L, p.normal * p.d);
}

/* base + u b1 + v b2 with the branch-free basis perpendicular to n (an
   orthonormal one for a unit n); the base is the projected origin when
   a fifth argument is given */
int point (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  float u = glmarg::number(L, 3), v = glmarg::number(L, 4);
  const glm::vec3 &n = p.normal;
  glm::vec3 base = lua_gettop(L) >= 5 ? plane_project(p, glmarg::vec<3>(L, 5)) : n * p.d;
  float sigma = n.z >= 0.0f ? 1.0f : -1.0f;
  float alpha = -1.0f / (sigma + n.z);
  float beta = n.x * n.y * alpha;
  glm::vec3 b1(1.0f + sigma * n.x * n.x * alpha, sigma * beta, -sigma * n.x);
  glm::vec3 b2(beta, sigma + n.y * n.y * alpha, -n.y);
  return glmres::push(L, base + u * b1 + v * b2);
}

/* zero at total internal reflection */
int refract (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  glm::vec3 i = glmarg::vec<3>(L, 3);
  float eta = glmarg::number(L, 4) / glmarg::number(L, 5);
  float c = glm::dot(p.normal, i);
  float k = 1.0f - (1.0f - c * c) * eta * eta;
  if (k < 0.0f)
    return glmres::push(L, glm::vec3(0.0f));
  return glmres::push(L, i * eta - p.normal * (std::sqrt(k) + c * eta));
}

int project (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  return glmres::push(L, plane_project(p, glmarg::vec<3>(L, 3)));
}

/* the projected origin and the direction without its part along n, made
   unit */
int projectLine (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Line<3> l = glmarg::line<3>(L, 3);
  glm::vec3 along = p.normal * (glm::dot(l.dir, p.normal) / glm::dot(p.normal, p.normal));
  return glmres::all(L, plane_project(p, l.p), unit<3>(l.dir - along));
}

int projectSegment (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Segment<3> s = glmarg::segment<3>(L, 3);
  return glmres::all(L, plane_project(p, s.a), plane_project(p, s.b));
}

int projectTriangle (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  Triangle t = glmarg::triangle(L, 3);
  return glmres::all(L, plane_project(p, t.a), plane_project(p, t.b), plane_project(p, t.c));
}

/* points on the side named stay; the others move onto the plane */
int projectToNegativeHalf (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  glm::vec3 x = glmarg::vec<3>(L, 3);
  return glmres::push(L, x - p.normal * std::fmax(signed_distance(p, x), 0.0f));
}

int projectToPositiveHalf (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  glm::vec3 x = glmarg::vec<3>(L, 3);
  return glmres::push(L, x - p.normal * std::fmin(signed_distance(p, x), 0.0f));
}

int mirror (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  glm::vec3 x = glmarg::vec<3>(L, 3);
  return glmres::push(L, x - p.normal * (2.0f * signed_distance(p, x)));
}

/* I - k n n^T beside the translation k d n, as 4 columns of 3 rows, into
   a matrix passed third or a new one */
template <int K>
int planematrix (lua_State *L) {
  Plane p = glmarg::plane(L, 1);
  const glm::vec3 &n = p.normal;
  const float k = static_cast<float>(K);
  vecglm::Mat<4, 3> m;
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++)
      m[c][r] = c == r ? 1.0f - k * n[c] * n[r] : -(k * n[c] * n[r]);
  m[3] = (k * p.d) * n;
  gLuaBase base(L);
  base.idx = 3;
  return PushMat<4, 3>(base, m);
}

constexpr gLuaRow rows[] = {
  {"operator_negate", operator_negate},
  {"operator_equals", glmball::operator_equals<3>},
  {"operator_add", move<1>},
  {"operator_sub", move<-1>},
  {"operator_mul", operator_mul},
  {"equal", glmball::equal<3>},
  {"notEqual", glmball::notEqual<3>},
  {"fromRay", fromRay},
  {"fromLine", fromRay},
  {"fromLineSegment", fromLineSegment},
  {"fromPointNormal", fromPointNormal},
  {"fromPoints", fromPoints},
  {"isDegenerate", isDegenerate},
  {"isParallel", isParallel},
  {"areOnSameSide", areOnSameSide},
  {"examineSide", examineSide},
  {"isInPositiveDirection", isInPositiveDirection},
  {"isOnPositiveSide", isOnPositiveSide},
  {"passesThroughOrigin", passesThroughOrigin},
  {"angle", angle},
  {"reverseNormal", reverseNormal},
  {"pointOnPlane", pointOnPlane},
  {"point", point},
  {"refract", refract},
  {"project", project},
  {"projectLine", projectLine},
  {"projectSegment", projectSegment},
  {"projectRay", projectLine},
  {"projectTriangle", projectTriangle},
  {"projectToNegativeHalf", projectToNegativeHalf},
  {"projectToPositiveHalf", projectToPositiveHalf},
  {"distance", glmplane::distance},
  {"distanceSegment", glmplane::distanceSegment},
  {"distanceSphere", glmplane::distanceSphere},
  {"signedDistance", glmplane::signedDistance},
  {"signedDistanceLine", glmplane::signedDistanceLine},
  {"signedDistanceSegment", glmplane::signedDistanceSegment},
  {"signedDistanceRay", glmplane::signedDistanceRay},
  {"signedDistanceAABB", glmplane::signedDistanceAABB},
  {"signedDistanceSphere", glmplane::signedDistanceSphere},
  {"signedDistanceTriangle", glmplane::signedDistanceTriangle},
  {"orthoProjection", planematrix<1>},
  {"mirrorMatrix", planematrix<2>},
  {"mirror", mirror},
  {"closestPointRay", glmplane::closestPointRay},
  {"closestPointSegment", glmplane::closestPointSegment},
  {"contains", glmplane::contains},
  {"containsLine", glmplane::containsLine},
  {"containsRay", glmplane::containsLine},
  {"containsSegment", glmplane::containsSegment},
  {"containsTriangle", glmplane::containsTriangle},
  {"intersectsRay", glmplane::intersectsRay},
  {"intersectsLine", glmplane::intersectsLine},
  {"intersectsSegment", glmplane::intersectsSegment},
  {"intersectsTriangle", glmplane::intersectsTriangle},
  {"intersectsSphere", glmplane::intersectsSphere},
  {"intersectsAABB", glmplane::intersectsAABB},
  {"intersectsPlane", glmplane::intersectsPlane},
  {"intersectsTriangle", glmplane::intersectsTriangle},
  {"clipSegment", glmplane::clipSegment},
  {"clipLine", glmplane::clipLine},
  {"clipTriangle", glmplane::clipTriangle},
};

}  // namespace

const gLuaRows glm_plane_rows{rows};
