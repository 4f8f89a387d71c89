/*
** The circle sub-table: circles as a centre (vector2) and a radius. The
** ball functions over vector2 values, and the area.
*/

#define LUA_CORE

#include "lprefix.h"

#include "lua.h"

#include "module/lglm_families.hpp"
#include "primitives/lglm_ball_members.hpp"


namespace {

// Multiplying the radius in twice means its sign drops out: 2 and -2 both give about 12.566.
int area (lua_State *L) {
  float r = glmarg::ball<2>(L, 1).radius;
  return glmres::push(L, r * 3.1415927f * r);
}

// Maps the names seen from Lua to the N = 2 instances. Several names share one function: each
// intersectX repeats its intersectsX, and distanceLine is distanceRay, so a circle measures a line
// from its origin forward only. The names ending in Circle run the templates named for spheres. A
// change to a template therefore reaches every name that points at it here, and the sphere's
// instances too.
constexpr gLuaRow rows[] = {
  {"operator_negate", glmball::operator_negate<2>},
  {"operator_equals", glmball::operator_equals<2>},
  {"operator_add", glmball::move<2, 1>},
  {"operator_sub", glmball::move<2, -1>},
  {"equal", glmball::equal<2>},
  {"notEqual", glmball::notEqual<2>},
  {"area", area},
  {"isinf", glmball::isinf<2>},
  {"isnan", glmball::isnan<2>},
  {"isfinite", glmball::isfinite<2>},
  {"isDegenerate", glmball::isDegenerate<2>},
  {"extremePoint", glmball::extremePoint<2>},
  {"contains", glmball::contains<2>},
  {"containsSegment", glmball::containsSegment<2>},
  {"containsCircle", glmball::containsSphere<2>},
  {"containsAABB", glmball::containsAABB<2>},
  {"distance", glmball::distance<2>},
  {"distanceSphere", glmball::distanceSphere<2>},
  {"distanceAABB", glmball::distanceAABB<2>},
  {"distanceRay", glmball::distanceRay<2>},
  {"distanceSegment", glmball::distanceSegment<2>},
  {"distanceLine", glmball::distanceRay<2>},
  {"closestPoint", glmball::closestPoint<2>},
  {"intersectsCircle", glmball::intersectsSphere<2>},
  {"intersectsAABB", glmball::intersectsAABB<2>},
  {"intersectsLine", glmball::intersectsLine<2>},
  {"intersectsSegment", glmball::intersectsSegment<2>},
  {"intersectsRay", glmball::intersectsRay<2>},
  {"intersectsPlane", glmball::intersectsPlane<2>},
  {"enclose", glmball::enclose<2>},
  {"encloseSegment", glmball::encloseSegment<2>},
  {"encloseSphere", glmball::encloseSphere<2>},
  {"encloseAABB", glmball::encloseAABB<2>},
  {"extendRadiusToContain", glmball::extendRadiusToContain<2>},
  {"extendRadiusToContainCircle", glmball::extendRadiusToContainSphere<2>},
  {"maximalContainedAABB", glmball::maximalContainedAABB<2>},
  {"projectToAxis", glmball::projectToAxis<2>},
  {"intersectCircle", glmball::intersectsSphere<2>},
  {"intersectAABB", glmball::intersectsAABB<2>},
  {"intersectLine", glmball::intersectsLine<2>},
  {"intersectSegment", glmball::intersectsSegment<2>},
  {"intersectRay", glmball::intersectsRay<2>},
  {"intersectPlane", glmball::intersectsPlane<2>},
};

}  // namespace

// The rows have static storage, so they stay valid for as long as the program runs, whatever
// refers to them from here.
const gLuaRows glm_circle_rows{rows};
