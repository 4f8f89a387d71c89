/*
** The aabb2d sub-table: boxes in the plane as a min and a max vector2. The
** box functions come from the dimension templates; the transform and the
** edge loop are the 2D box's own.
*/

#define LUA_CORE

#include "lprefix.h"

#include <glm/gtc/quaternion.hpp>

#include "lua.h"

#include "geometry/lglm_transform.hpp"
#include "module/lglm_families.hpp"
#include "primitives/lglm_box_members.hpp"
#include "primitives/lglm_shared.hpp"
#include "primitives/lglm_transform_arg.hpp"


namespace {

using namespace glm_geometry;

/* the xy block of the matrix (with its translation when it has four
   columns) or of the quat's rotation, by the smaller and larger products */
int operator_mul (lua_State *L) {
  gTransform t = glm_readtransform(L, 1);
  Box<2> b = glmarg::box<2>(L, 2);
  if (t.matrix == nullptr)
    return glmres::push(L, aabb2d_transform(glm::mat3_cast(t.q), b));
  Box<2> r = aabb2d_transform(t.affine.linear, b);
  glm::vec2 move(t.affine.translation);
  return glmres::push(L, Box<2>{r.min + move, r.max + move});
}

/* the closed loop around the box, in corner numbers */
constexpr int kEdgeCorners[4][2] = {{0, 2}, {2, 3}, {3, 1}, {1, 0}};

int edge (lua_State *L) {
  Box<2> b = glmarg::box<2>(L, 1);
  int i = glmarg::index(L, 3);
  const int *corners = kEdgeCorners[i >= 0 && i < 4 ? i : 0];
  return glmres::all(L, box_corner<2>(b, corners[0]), box_corner<2>(b, corners[1]));
}

constexpr gLuaRow rows[] = {
  {"new", glmbox::newbox<2>},
  {"fromCenterAndSize", glmbox::fromCenterAndSize<2>},
  {"aabbFromSphere", glmbox::aabbFromSphere<2>},
  {"operator_negate", glmshared::operator_negate<2>},
  {"operator_equals", glmshared::operator_equals<2>},
  {"operator_add", glmshared::operator_add<2>},
  {"operator_sub", glmshared::operator_sub<2>},
  {"operator_mul", operator_mul},
  {"equal", glmshared::equal<2>},
  {"notEqual", glmshared::notEqual<2>},
  {"isinf", glmshared::isinf<2>},
  {"isnan", glmshared::isnan<2>},
  {"isfinite", glmshared::isfinite<2>},
  {"isDegenerate", glmbox::isDegenerate<2>},
  {"centerPoint", glmshared::centerPoint<2>},
  {"centroid", glmshared::centerPoint<2>},
  {"pointInside", glmbox::pointInside<2>},
  {"edge", edge},
  {"cornerPoint", glmbox::cornerPoint<2>},
  {"extremePoint", glmbox::extremePoint<2>},
  {"size", glmbox::size<2>},
  {"halfSize", glmbox::halfSize<2>},
  {"diagonal", glmbox::size<2>},
  {"halfDiagonal", glmbox::halfSize<2>},
  {"volume", glmbox::volume<2>},
  {"scale", glmbox::scale<2>},
  {"closestPoint", glmbox::closestPoint<2>},
  {"distance", glmbox::distance<2>},
  {"distanceSphere", glmbox::distanceSphere<2>},
  {"contains", glmbox::contains<2>},
  {"containsAABB", glmbox::containsAABB<2>},
  {"containsSegment", glmbox::containsSegment<2>},
  {"containsSphere", glmbox::containsSphere<2>},
  {"grow", glmbox::growbox<2>},
  {"enclose", glmbox::enclose<2>},
  {"encloseSegment", glmbox::encloseSegment<2>},
  {"encloseSphere", glmbox::encloseSphere<2>},
  {"encloseAABB", glmbox::encloseAABB<2>},
  {"intersectsAABB", glmbox::intersectsAABB<2>},
  {"intersectsLine", glmbox::intersectsLine<2>},
  {"intersectsSegment", glmbox::intersectsSegment<2>},
  {"intersectsRay", glmbox::intersectsRay<2>},
  {"intersection", glmbox::intersection<2>},
  {"projectToAxis", glmbox::projectToAxis<2>},
  {"intersectAABB", glmbox::intersectsAABB<2>},
  {"intersectLine", glmbox::intersectsLine<2>},
  {"intersectSegment", glmbox::intersectsSegment<2>},
  {"intersectRay", glmbox::intersectsRay<2>},
};

}  // namespace

const gLuaRows glm_aabb2d_rows{rows};
