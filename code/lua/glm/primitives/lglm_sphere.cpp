/*
** The sphere sub-table: spheres as a centre (vector3) and a radius. The
** functions a circle shares come from the dimension templates; those here
** are the sphere's own: the transform, the volume and surface, the
** triangle queries and the spheres through and around points.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>
#include <vector>

#include "lua.h"

#include "geometry/lglm_spheres.hpp"
#include "geometry/lglm_triangle.hpp"
#include "lglm_points.hpp"
#include "module/lglm_families.hpp"
#include "primitives/lglm_ball_members.hpp"
#include "primitives/lglm_transform_arg.hpp"


namespace {

using namespace glm_geometry;
using glmball::dist2;
using glmball::gap;
using glmball::within;

/* the centre as a point; the radius scaled by the length of the matrix's
   first column over its first three rows, or over all four for 3x4 */
int operator_mul (lua_State *L) {
  gTransform t = glm_readtransform(L, 1);
  Sphere s = glmarg::ball<3>(L, 2);
  // The null matrix marks a quat, and affine is left empty then, so this branch has to return
  // before the column and affine are read below. The quat turns the centre about the origin and
  // the radius passes through as it is.
  if (t.matrix == nullptr)
    return glmres::push(L, Sphere{t.q * s.centre, s.radius});
  const float *column = t.matrix->m;
  // A first column of (0, 3, 4) sums to 25 and makes the radius five times as long; the second and
  // third columns have no say in it.
  int rows = t.matrix->columns == 3 && t.matrix->rows == 4 ? 4 : 3;
  float length2 = 0.0f;
  for (int r = 0; r < rows; r++)
    length2 += column[r] * column[r];
  return glmres::push(L, Sphere{t.affine.point(s.centre), s.radius * std::sqrt(length2)});
}

constexpr float kFourPi = 12.566371f;

int volume (lua_State *L) {
  float r = glmarg::ball<3>(L, 1).radius;
  // Evaluated left to right with the division last: radius 2 gives 25.13, 50.27, 100.53 and then
  // 33.51. Regrouping the factors can change the last bits of the float result.
  return glmres::push(L, ((r * kFourPi) * r) * r / 3.0f);
}

int surfaceArea (lua_State *L) {
  float r = glmarg::ball<3>(L, 1).radius;
  return glmres::push(L, (r * kFourPi) * r);
}

int containsTriangle (lua_State *L) {
  Sphere s = glmarg::ball<3>(L, 1);
  Triangle t = glmarg::triangle(L, 3);
  float e = glmarg::number(L, 6, kFloatEpsilon);
  // A ball is convex, so a triangle lies inside it exactly when its three corners do; no edge or
  // face needs a test. The sphere takes arguments 1 and 2, the corners 3 to 5, which leaves the
  // tolerance at 6.
  return glmres::push(L, within<3>(s, t.a, e) && within<3>(s, t.b, e) && within<3>(s, t.c, e));
}

// Drops the three weights that closest_point_triangle also writes, for the callers here that need
// just the point.
glm::vec3 trianglepoint (const Triangle &t, const glm::vec3 &p) {
  float wa, wb, wc;
  return closest_point_triangle(t, p, wa, wb, wc);
}

int distanceTriangle (lua_State *L) {
  Sphere s = glmarg::ball<3>(L, 1);
  Triangle t = glmarg::triangle(L, 3);
  // The difference handed to gap is signed: a closest point 5 from the centre with radius 2 gives
  // 3, and one inside the ball gives a negative number.
  return gap(L, glm::length(s.centre - trianglepoint(t, s.centre)) - s.radius);
}

int intersectsTriangle (lua_State *L) {
  Sphere s = glmarg::ball<3>(L, 1);
  Triangle t = glmarg::triangle(L, 3);
  // Squares are compared, which spares the root, and touching counts: radius 2 with the closest
  // point 2 away is 4 >= 4, true.
  return glmres::push(L, s.radius * s.radius >= dist2<3>(s.centre, trianglepoint(t, s.centre)));
}

int encloseTriangle (lua_State *L) {
  Sphere s = glmarg::ball<3>(L, 1);
  return glmres::push(L, enclose_triangle(s, glmarg::triangle(L, 3)));
}

/* NaN throughout for collinear or coplanar points */
int fitThroughPoints (lua_State *L) {
  const Sphere none{glm::vec3(NAN), NAN};
  int n = lua_gettop(L);
  if (n == 2)
    return glmres::push(L, sphere_through_points(glmarg::vec<3>(L, 1), glmarg::vec<3>(L, 2)));
  glm::vec3 p1 = glmarg::vec<3>(L, 1), ab = glmarg::vec<3>(L, 2) - p1, ac = glmarg::vec<3>(L, 3) - p1;
  glm::vec3 offset;
  // The centre is sought as p1 + s * ab + t * ac. Being equally far from all three points means
  // offset . ab = B / 2 and offset . ac = C / 2, two linear equations solved here by Cramer's
  // rule. With ab = (2, 0, 0) and ac = (0, 2, 0), B = C = 4, E = 0 and den = 16, so s = t = 0.5,
  // the offset is (1, 1, 0) and the radius 1.414.
  if (n == 3) {
    float B = glm::dot(ab, ab), C = glm::dot(ac, ac), E = glm::dot(ab, ac);
    float den = C * B - E * E;
    // den is the squared length of ab x ac, zero for collinear points. The bound is absolute, not
    // scaled to the points: perpendicular edges of 0.01 give den = 1e-8, which also answers NaN.
    if (std::fabs(den) < kFloatEpsilon)
      return glmres::push(L, none);
    float t = (C * B - E * B) * (0.5f / den), s = (0.5f / den) * (C * B - E * C);
    offset = t * ac + s * ab;
  }
  else {
    // Reached for every count but two and three, so the fourth point is read here and arguments
    // past it are ignored.
    glm::vec3 ad = glmarg::vec<3>(L, 4) - p1;
    float s, t, u;
    // s, t and u start unset and are read only after a true result, so the failing case must
    // return first.
    if (!sphere_through4(ab, ac, ad, s, t, u))
      return glmres::push(L, none);
    offset = (s * ab + t * ac) + u * ad;
  }
  // The offset runs from p1, a point on the surface, to the centre, so its length is the radius.
  return glmres::push(L, Sphere{p1 + offset, glm::length(offset)});
}

/* two to four arguments go to their kernels; any other count collects a
   list, sized once from the table's length or the argument count and
   released also when a bad point unwinds the call */
int optimalEnclosingSphere (lua_State *L) {
  // The choice rests on the argument count alone. A single table counts as one and therefore goes
  // to the list below, as do five or more arguments.
  switch (lua_gettop(L)) {
    case 2:
      return glmres::push(L, sphere_through_points(glmarg::vec<3>(L, 1), glmarg::vec<3>(L, 2)));
    case 3: {
      glm::vec3 a = glmarg::vec<3>(L, 1), b = glmarg::vec<3>(L, 2);
      return glmres::push(L, sphere_enclosing3(a, b, glmarg::vec<3>(L, 3)));
    }
    case 4: {
      glm::vec3 a = glmarg::vec<3>(L, 1), b = glmarg::vec<3>(L, 2), c = glmarg::vec<3>(L, 3);
      return glmres::push(L, sphere_enclosing4(a, b, c, glmarg::vec<3>(L, 4)));
    }
    default: break;
  }
  std::vector<glm::vec3> points;
  // lua_rawlen runs no metamethod, so sizing the list cannot call back into Lua. The figure is
  // only a reservation; the number of points passed on is what the walk really pushed.
  points.reserve(lua_istable(L, 1) ? lua_rawlen(L, 1) : static_cast<std::size_t>(lua_gettop(L)));
  glm_walkpoints<3>(L, [&](const glm::vec3 &p) { points.push_back(p); });
  return glmres::push(L, sphere_optimal_enclosing(points.data(), points.size()));
}

// The names from intersectSphere to intersectPlane are second spellings of the intersects
// functions above them; a change to one of those shows under both names. intersectsTriangle has no
// second spelling.
constexpr gLuaRow rows[] = {
  {"operator_negate", glmball::operator_negate<3>},
  {"operator_equals", glmball::operator_equals<3>},
  {"operator_add", glmball::move<3, 1>},
  {"operator_sub", glmball::move<3, -1>},
  {"operator_mul", operator_mul},
  {"equal", glmball::equal<3>},
  {"notEqual", glmball::notEqual<3>},
  {"volume", volume},
  {"surfaceArea", surfaceArea},
  {"isinf", glmball::isinf<3>},
  {"isnan", glmball::isnan<3>},
  {"isfinite", glmball::isfinite<3>},
  {"isDegenerate", glmball::isDegenerate<3>},
  {"extremePoint", glmball::extremePoint<3>},
  {"contains", glmball::contains<3>},
  {"containsSegment", glmball::containsSegment<3>},
  {"containsSphere", glmball::containsSphere<3>},
  {"containsTriangle", containsTriangle},
  {"containsAABB", glmball::containsAABB<3>},
  {"distance", glmball::distance<3>},
  {"distanceSphere", glmball::distanceSphere<3>},
  {"distanceAABB", glmball::distanceAABB<3>},
  {"distanceRay", glmball::distanceRay<3>},
  {"distanceSegment", glmball::distanceSegment<3>},
  {"distanceLine", glmball::distanceRay<3>},
  {"distanceTriangle", distanceTriangle},
  {"closestPoint", glmball::closestPoint<3>},
  {"intersectsSphere", glmball::intersectsSphere<3>},
  {"intersectsAABB", glmball::intersectsAABB<3>},
  {"intersectsLine", glmball::intersectsLine<3>},
  {"intersectsSegment", glmball::intersectsSegment<3>},
  {"intersectsRay", glmball::intersectsRay<3>},
  {"intersectsPlane", glmball::intersectsPlane<3>},
  {"intersectsTriangle", intersectsTriangle},
  {"enclose", glmball::enclose<3>},
  {"encloseSegment", glmball::encloseSegment<3>},
  {"encloseSphere", glmball::encloseSphere<3>},
  {"encloseAABB", glmball::encloseAABB<3>},
  {"encloseTriangle", encloseTriangle},
  {"extendRadiusToContain", glmball::extendRadiusToContain<3>},
  {"extendRadiusToContainSphere", glmball::extendRadiusToContainSphere<3>},
  {"maximalContainedAABB", glmball::maximalContainedAABB<3>},
  {"fitThroughPoints", fitThroughPoints},
  {"optimalEnclosingSphere", optimalEnclosingSphere},
  {"projectToAxis", glmball::projectToAxis<3>},
  {"intersectSphere", glmball::intersectsSphere<3>},
  {"intersectAABB", glmball::intersectsAABB<3>},
  {"intersectLine", glmball::intersectsLine<3>},
  {"intersectSegment", glmball::intersectsSegment<3>},
  {"intersectRay", glmball::intersectsRay<3>},
  {"intersectPlane", glmball::intersectsPlane<3>},
};

}  // namespace

const gLuaRows glm_sphere_rows{rows};
