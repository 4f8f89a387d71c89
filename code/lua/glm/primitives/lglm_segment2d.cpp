/*
** The segment2d sub-table: the segment functions over vector2 endpoints,
** with no transform, no triangle, sphere or plane crossing and no
** infinity or NaN tests.
*/

#define LUA_CORE

#include "lprefix.h"

#include "lua.h"

#include "module/lglm_families.hpp"
#include "primitives/lglm_segment_members.hpp"
#include "primitives/lglm_shared.hpp"


namespace {

// Each row binds a Lua name to the N = 2 instance of a template. The glmsegment bodies come from
// the included header, while the glmshared ones are defined in lglm_shared.cpp and link only
// because they are instantiated there for dimension 2, so a new glmshared row needs its
// instantiation too. centerPoint and centroid are one function under two names. At this dimension
// distancePlane reads a vector2 normal and an offset, so its plane is a line.
constexpr gLuaRow rows[] = {
  {"operator_negate", glmshared::operator_negate<2>},
  {"operator_equals", glmshared::operator_equals<2>},
  {"operator_add", glmshared::operator_add<2>},
  {"operator_sub", glmshared::operator_sub<2>},
  {"equal", glmshared::equal<2>},
  {"notEqual", glmshared::notEqual<2>},
  {"length", glmsegment::length<2>},
  {"length2", glmsegment::length2<2>},
  {"isfinite", glmshared::isfinite<2>},
  {"getPoint", glmsegment::getPoint<2>},
  {"centerPoint", glmshared::centerPoint<2>},
  {"centroid", glmshared::centerPoint<2>},
  {"reverse", glmsegment::reverse<2>},
  {"dir", glmsegment::dir<2>},
  {"extremePoint", glmsegment::extremePoint<2>},
  {"closestPoint", glmsegment::closestPoint<2>},
  {"closestRay", glmsegment::closestRay<2>},
  {"closestLine", glmsegment::closestLine<2>},
  {"closestSegment", glmsegment::closestSegment<2>},
  {"containsPoint", glmsegment::containsPoint<2>},
  {"containsSegment", glmsegment::containsSegment<2>},
  {"distance2", glmsegment::distance2<2>},
  {"distanceSegment2", glmsegment::distanceSegment2<2>},
  {"distance", glmsegment::distance<2>},
  {"distanceRay", glmsegment::distanceRay<2>},
  {"distanceLine", glmsegment::distanceLine<2>},
  {"distanceSegment", glmsegment::distanceSegment<2>},
  {"distancePlane", glmsegment::distancePlane<2>},
  {"intersectsAABB", glmsegment::intersectsAABB<2>},
  {"intersectsSegment", glmsegment::intersectsSegment<2>},
};

}  // namespace

// The array above is local to this file, so other code reaches the rows through this object alone.
const gLuaRows glm_segment2d_rows{rows};
