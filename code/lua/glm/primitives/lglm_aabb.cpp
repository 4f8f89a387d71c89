/*
** The aabb sub-table: boxes as a min and a max vector3. The functions a 2D
** box shares come from the dimension templates; those here are the box's
** own: the transform, edges and faces, spheres, triangles, polygons and
** planes, and the slab test with a given inverse direction.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include "lua.h"

#include "geometry/lglm_transform.hpp"
#include "module/lglm_families.hpp"
#include "primitives/lglm_box_members.hpp"
#include "primitives/lglm_polygon_data.hpp"
#include "primitives/lglm_shared.hpp"
#include "primitives/lglm_transform_arg.hpp"


namespace {

using namespace glm_geometry;
using Box3 = Box<3>;

/* an edge, face or corner number outside [0, count) selects 0 */
int choose (lua_State *L, int pos, int count) {
  int i = glmarg::index(L, pos);
  // Bad numbers raise no error here: with a count of 12, both -1 and 12 select edge 0. The result
  // can therefore index the tables below directly.
  return i >= 0 && i < count ? i : 0;
}

/* edge i from its lower corner to its higher one */
constexpr int kEdgeCorners[12][2] = {
  {0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3}, {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7},
};

/* pointOnEdge's own numbering: the axis that varies, and the corner that
   gives the other two coordinates */
struct EdgeRun {
  // The coordinate that pointOnEdge interpolates: 0 is x, 1 is y, 2 is z.
  int axis;
  // A box_corner number whose coordinate on the varying axis gets overwritten.
  int corner;
};
// The four corners listed for an axis share one clear bit (1 for axis 2, 2 for axis 1, 4 for axis
// 0), so they differ only in the other two coordinates. The order is not that of kEdgeCorners:
// number 1 here runs along z from corner 2, while edge 1 there joins corners 0 and 2.
constexpr EdgeRun kPointEdges[12] = {
  {2, 0}, {2, 2}, {2, 4}, {2, 6}, {1, 0}, {1, 4}, {1, 1}, {1, 5}, {0, 0}, {0, 1}, {0, 2}, {0, 3},
};

/* face f lies on axis f / 2, at max when f is odd */
glm::vec3 facenormal (int face) {
  glm::vec3 n(0.0f);
  // Face 3 gives axis 1 and an odd number, hence (0, 1, 0); face 0 gives (-1, 0, 0).
  n[face / 2] = face % 2 != 0 ? 1.0f : -1.0f;
  return n;
}

glm::vec3 facecentre (const Box3 &b, int face) {
  glm::vec3 c = (b.min + b.max) * 0.5f;
  // Starts from the box centre and moves only the face's own axis to the min or max side, leaving
  // the other two coordinates in the middle.
  c[face / 2] = face % 2 != 0 ? b.max[face / 2] : b.min[face / 2];
  return c;
}

/* the box of a polygon's vertices; (0, 0, 0) twice without any */
Box3 polygonbox (lua_State *L, int pos) {
  const gPolygon *poly = glm_checkpolygon(L, pos);
  Box3 box = glmbox::emptybox<3>();
  // Records whether a vertex was seen, since the starting box is only a seed for grow and must not
  // reach the callers as a result.
  bool any = false;
  glm_polygonpoints(*poly, [&](const glm::vec3 &p) {
    glmbox::grow<3>(box, p);
    any = true;
  });
  return any ? box : Box3{glm::vec3(0.0f), glm::vec3(0.0f)};
}

int operator_mul (lua_State *L) {
  gTransform t = glm_readtransform(L, 1);
  Box3 b = glmarg::box<3>(L, 2);
  // A non-null matrix selects the affine form; otherwise the argument is applied as the rotation
  // t.q.
  return glmres::push(L, t.matrix != nullptr ? aabb_transform(t.affine, b) : aabb_transform(t.q, b));
}

int minimalEnclosingSphere (lua_State *L) {
  Box3 b = glmarg::box<3>(L, 1);
  // The sphere passes through the corners, so its radius is half the diagonal: a box of size (2,
  // 4, 4) has diagonal 6 and radius 3.
  return glmres::push(L, Sphere{(b.min + b.max) * 0.5f, 0.5f * glm::length(b.max - b.min)});
}

int maximalContainedSphere (lua_State *L) {
  Box3 b = glmarg::box<3>(L, 1);
  glm::vec3 h = (b.max - b.min) * 0.5f;
  // The shortest half extent limits the sphere: size (2, 4, 4) gives radius 1.
  return glmres::push(L, Sphere{(b.min + b.max) * 0.5f, glm::min(h.x, glm::min(h.y, h.z))});
}

int edge (lua_State *L) {
  Box3 b = glmarg::box<3>(L, 1);
  // The box takes arguments 1 and 2 as min and max, so the edge number is argument 3.
  const int *corners = kEdgeCorners[choose(L, 3, 12)];
  return glmres::all(L, box_corner<3>(b, corners[0]), box_corner<3>(b, corners[1]));
}

int pointOnEdge (lua_State *L) {
  Box3 b = glmarg::box<3>(L, 1);
  EdgeRun run = kPointEdges[choose(L, 3, 12)];
  float u = glmarg::number(L, 4);
  glm::vec3 p = box_corner<3>(b, run.corner);
  // u is not clamped: 0 gives the min side, 1 the max side, and values outside that range continue
  // along the edge's line beyond the box.
  p[run.axis] = b.min[run.axis] + u * (b.max[run.axis] - b.min[run.axis]);
  return glmres::push(L, p);
}

int faceCenterPoint (lua_State *L) {
  Box3 b = glmarg::box<3>(L, 1);
  return glmres::push(L, facecentre(b, choose(L, 3, 6)));
}

/* u and v run along the face's other two axes, in x, y, z order */
int facePoint (lua_State *L) {
  Box3 b = glmarg::box<3>(L, 1);
  int face = choose(L, 3, 6);
  // Braced initialisers are evaluated left to right, so argument 4 is read before argument 5.
  float uv[2] = {glmarg::number(L, 4), glmarg::number(L, 5)};
  glm::vec3 d = b.max - b.min;
  glm::vec3 p = facecentre(b, face);
  // k advances only when a coordinate is taken, which skips the face's own axis. On face 2 (y at
  // min), u sets x and v sets z.
  for (int axis = 0, k = 0; axis < 3; axis++)
    if (axis != face / 2)
      p[axis] = b.min[axis] + uv[k++] * d[axis];
  return glmres::push(L, p);
}

int faceNormal (lua_State *L) {
  // Needs no box, so the face number is argument 1 here, not 3 as in the other face functions.
  return glmres::push(L, facenormal(choose(L, 1, 6)));
}

int facePlane (lua_State *L) {
  Box3 b = glmarg::box<3>(L, 1);
  int face = choose(L, 3, 6);
  glm::vec3 n = facenormal(face);
  // The plane holds the points p with dot(n, p) = d, the form intersectsPlane reads. Face 0 of a
  // box whose min.x is 2 has normal (-1, 0, 0) and d = -2.
  return glmres::push(L, Plane{n, glm::dot(n, facecentre(b, face))});
}

int surfaceArea (lua_State *L) {
  Box3 b = glmarg::box<3>(L, 1);
  glm::vec3 s = b.max - b.min;
  // Each pair of sizes is the area of two opposite faces: size (1, 2, 3) gives 2 * (2 + 6 + 3) =
  // 22.
  return glmres::push(L, 2.0f * (s.x * s.y + s.y * s.z + s.z * s.x));
}

int containsTriangle (lua_State *L) {
  Box3 b = glmarg::box<3>(L, 1);
  Triangle t = glmarg::triangle(L, 3);
  // Testing the triangle's componentwise span is enough, because an axis-aligned box holds all
  // three vertices exactly when it holds their smallest and largest coordinates.
  return glmres::push(L, glmbox::holdsspan<3>(b, glm::min(t.a, glm::min(t.b, t.c)), glm::max(t.a, glm::max(t.b, t.c))));
}

int containsPolygon (lua_State *L) {
  Box3 b = glmarg::box<3>(L, 1);
  Box3 p = polygonbox(L, 3);
  // A polygon without vertices is tested as the origin, so the answer then depends on whether the
  // box holds (0, 0, 0).
  return glmres::push(L, glmbox::holdsspan<3>(b, p.min, p.max));
}

int encloseTriangle (lua_State *L) {
  Box3 b = glmarg::box<3>(L, 1);
  Triangle t = glmarg::triangle(L, 3);
  // Growing by the triangle's low and high corners gives the same box as growing by each vertex. b
  // is a local value, and the enlarged box is returned as a new result.
  glmbox::grow<3>(b, glm::min(t.a, glm::min(t.b, t.c)));
  glmbox::grow<3>(b, glm::max(t.a, glm::max(t.b, t.c)));
  return glmres::push(L, b);
}

int enclosePolygon (lua_State *L) {
  Box3 b = glmarg::box<3>(L, 1);
  Box3 p = polygonbox(L, 3);
  // For a polygon without vertices both calls add the origin, so the returned box is stretched to
  // reach (0, 0, 0).
  glmbox::grow<3>(b, p.min);
  glmbox::grow<3>(b, p.max);
  return glmres::push(L, b);
}

int intersectsSphere (lua_State *L) {
  Box3 b = glmarg::box<3>(L, 1);
  Sphere s = glmarg::ball<3>(L, 3);
  glm::vec3 d = s.centre - box_closest_point<3>(b, s.centre);
  // Compares squared lengths to avoid a square root; a sphere that just touches the box counts as
  // intersecting.
  return glmres::push(L, glm::dot(d, d) <= s.radius * s.radius);
}

int intersectsPlane (lua_State *L) {
  Box3 b = glmarg::box<3>(L, 1);
  Plane p = glmarg::plane(L, 3);
  glm::vec3 c = (b.min + b.max) * 0.5f, e = (b.max - b.min) * 0.5f;
  // r is how far the box reaches from its centre along the normal. For the box (0, 0, 0) to (2, 2,
  // 2) and normal (0, 1, 0), r is 1; a plane at d = 3 lies 2 from the centre and misses, one at d
  // = 2 touches and counts.
  float r = std::fabs(p.normal.x) * e.x + std::fabs(p.normal.y) * e.y + std::fabs(p.normal.z) * e.z;
  float s = glm::dot(p.normal, c) - p.d;
  return glmres::push(L, r >= std::fabs(s));
}

/* the whole line against the box, with the caller's reciprocal direction */
int slabs (lua_State *L) {
  Box3 b = glmarg::box<3>(L, 1);
  glm::vec3 origin = glmarg::vec<3>(L, 3), inverse = glmarg::vec<3>(L, 4);
  glm::vec3 t1 = (b.min - origin) * inverse, t2 = (b.max - origin) * inverse;
  // A negative direction component swaps the near and far crossings of its slab, so they are
  // sorted per axis before being combined.
  glm::vec3 lo = glm::min(t1, t2), hi = glm::max(t1, t2);
  float entry = glm::max(lo.x, glm::max(lo.y, lo.z)), exit = glm::min(hi.x, glm::min(hi.y, hi.z));
  // The line is inside the box between the last entry and the first exit. Neither has to be
  // positive, so a box behind the origin also counts: from (2, 2, 2) with inverse (1, 1, 1), the
  // unit box gives entry -2 and exit -1, a hit. The epsilon admits lines that graze an edge
  // despite rounding.
  return glmres::push(L, entry <= exit + kFloatEpsilon);
}

// Several names share one function: centroid with centerPoint, diagonal with size, halfDiagonal
// with halfSize, and the intersect names with their intersects counterparts. A change to such a
// function shows under both names.
constexpr gLuaRow rows[] = {
  {"new", glmbox::newbox<3>},
  {"fromCenterAndSize", glmbox::fromCenterAndSize<3>},
  {"aabbFromSphere", glmbox::aabbFromSphere<3>},
  {"operator_negate", glmshared::operator_negate<3>},
  {"operator_equals", glmshared::operator_equals<3>},
  {"operator_add", glmshared::operator_add<3>},
  {"operator_sub", glmshared::operator_sub<3>},
  {"operator_mul", operator_mul},
  {"equal", glmshared::equal<3>},
  {"notEqual", glmshared::notEqual<3>},
  {"isinf", glmshared::isinf<3>},
  {"isnan", glmshared::isnan<3>},
  {"isfinite", glmshared::isfinite<3>},
  {"isDegenerate", glmbox::isDegenerate<3>},
  {"centerPoint", glmshared::centerPoint<3>},
  {"centroid", glmshared::centerPoint<3>},
  {"pointInside", glmbox::pointInside<3>},
  {"minimalEnclosingSphere", minimalEnclosingSphere},
  {"maximalContainedSphere", maximalContainedSphere},
  {"edge", edge},
  {"cornerPoint", glmbox::cornerPoint<3>},
  {"extremePoint", glmbox::extremePoint<3>},
  {"pointOnEdge", pointOnEdge},
  {"faceCenterPoint", faceCenterPoint},
  {"facePoint", facePoint},
  {"faceNormal", faceNormal},
  {"facePlane", facePlane},
  {"size", glmbox::size<3>},
  {"halfSize", glmbox::halfSize<3>},
  {"diagonal", glmbox::size<3>},
  {"halfDiagonal", glmbox::halfSize<3>},
  {"volume", glmbox::volume<3>},
  {"surfaceArea", surfaceArea},
  {"scale", glmbox::scale<3>},
  {"closestPoint", glmbox::closestPoint<3>},
  {"distance", glmbox::distance<3>},
  {"distanceSphere", glmbox::distanceSphere<3>},
  {"contains", glmbox::contains<3>},
  {"containsAABB", glmbox::containsAABB<3>},
  {"containsSegment", glmbox::containsSegment<3>},
  {"containsTriangle", containsTriangle},
  {"containsSphere", glmbox::containsSphere<3>},
  {"containsPolygon", containsPolygon},
  {"grow", glmbox::growbox<3>},
  {"enclose", glmbox::enclose<3>},
  {"encloseSegment", glmbox::encloseSegment<3>},
  {"encloseTriangle", encloseTriangle},
  {"encloseSphere", glmbox::encloseSphere<3>},
  {"encloseAABB", glmbox::encloseAABB<3>},
  {"enclosePolygon", enclosePolygon},
  {"intersectsAABB", glmbox::intersectsAABB<3>},
  {"intersectsSphere", intersectsSphere},
  {"intersectsPlane", intersectsPlane},
  {"intersectsLine", glmbox::intersectsLine<3>},
  {"intersectsSegment", glmbox::intersectsSegment<3>},
  {"intersectsRay", glmbox::intersectsRay<3>},
  {"intersection", glmbox::intersection<3>},
  {"slabs", slabs},
  {"projectToAxis", glmbox::projectToAxis<3>},
  {"intersectAABB", glmbox::intersectsAABB<3>},
  {"intersectSphere", intersectsSphere},
  {"intersectPlane", intersectsPlane},
  {"intersectLine", glmbox::intersectsLine<3>},
  {"intersectSegment", glmbox::intersectsSegment<3>},
  {"intersectRay", glmbox::intersectsRay<3>},
};

}  // namespace

const gLuaRows glm_aabb_rows{rows};
