/*
** The box functions that boxes and 2D boxes share by dimension: built once
** over N and registered by the aabb (N = 3) and aabb2d (N = 2) sub-tables.
** A box is arguments 1 and 2; nothing reorders min and max.
*/

#ifndef lglm_box_members_hpp
#define lglm_box_members_hpp

#include <cmath>

#include "lua.h"

#include "geometry/lglm_box.hpp"
#include "geometry/lglm_lines.hpp"
#include "lglm_points.hpp"
#include "primitives/lglm_primitive_args.hpp"


namespace glmbox {

using namespace glm_geometry;

/* the box that every enclosing step turns into the box of what it encloses */
template <int N>
inline Box<N> emptybox () { return {Vec<N>(INFINITY), Vec<N>(-INFINITY)}; }

/* min and max take x where it is lower or higher; a NaN never enters */
template <int N>
inline void grow (Box<N> &box, const Vec<N> &x) {
  // The two tests are independent, not an else-if, because the first point put into emptybox has
  // to set both ends: x = 3 is below INFINITY and above -INFINITY, so min and max both become 3.
  for (int i = 0; i < N; i++) {
    if (x[i] < box.min[i])
      box.min[i] = x[i];
    if (x[i] > box.max[i])
      box.max[i] = x[i];
  }
}

// The faces belong to the box. A NaN coordinate, or a box with min above max on some axis, makes a
// comparison fail and gives false.
template <int N>
inline bool inside (const Box<N> &box, const Vec<N> &p) {
  return glm::all(glm::lessThanEqual(box.min, p)) && glm::all(glm::lessThanEqual(p, box.max));
}

// Starts from the inverted infinite box and grows it by each point walked. One point gives a box
// with min equal to max; if no point is walked, the infinite box is returned as it is.
template <int N>
int newbox (lua_State *L) {
  Box<N> box = emptybox<N>();
  glm_walkpoints<N>(L, [&](const Vec<N> &p) { grow<N>(box, p); });
  return glmres::push(L, box);
}

template <int N>
int fromCenterAndSize (lua_State *L) {
  Vec<N> centre = glmarg::vec<N>(L, 1);
  // The size may be one number, which is spread over all axes, so the number test has to come
  // before reading a vector. Halving gives the reach to each side: centre 1 and size 4 on an axis
  // run from -1 to 3.
  Vec<N> half = (lua_isnumber(L, 2) ? Vec<N>(glmarg::number(L, 2)) : glmarg::vec<N>(L, 2)) * 0.5f;
  return glmres::push(L, Box<N>{centre - half, centre + half});
}

// The radius is taken off and added on every axis: centre (1, 2) and radius 3 give (-2, -1) to (4,
// 5).
template <int N>
int aabbFromSphere (lua_State *L) {
  auto [centre, radius] = glmarg::ball<N>(L, 1);
  return glmres::push(L, Box<N>{centre - radius, centre + radius});
}

template <int N>
int isDegenerate (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  // One axis is enough, and equality counts, so a flat box is degenerate as well as an inverted
  // one.
  return glmres::push(L, glm::any(glm::greaterThanEqual(b.min, b.max)));
}

template <int N>
int pointInside (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Vec<N> t = glmarg::vec<N>(L, 3);
  // t is a fraction per axis, 0 at min and 1 at max, and is not clamped: min 2, max 6 and t = 0.25
  // give 3, while t = 2 lands outside at 10.
  return glmres::push(L, b.min + (b.max - b.min) * t);
}

template <int N>
int cornerPoint (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  int i = glmarg::index(L, 3);
  // An index outside 0 to 7 (0 to 3 for a 2D box) falls back to corner 0, so box_corner is handed
  // only corners that exist.
  return glmres::push(L, box_corner<N>(b, i >= 0 && i < (1 << N) ? i : 0));
}

template <int N>
int extremePoint (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Vec<N> d = glmarg::vec<N>(L, 3);
  Vec<N> r;
  for (int i = 0; i < N; i++)
    r[i] = d[i] >= 0.0f ? b.max[i] : b.min[i];
  return glmres::push(L, r);
}

template <int N>
int size (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  return glmres::push(L, b.max - b.min);
}

template <int N>
int halfSize (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  return glmres::push(L, (b.max - b.min) * 0.5f);
}

/* the volume, or the area of a 2D box */
template <int N>
int volume (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Vec<N> s = b.max - b.min;
  float v = s[0];
  // The extents keep their signs, so an inverted axis turns the product negative, and two inverted
  // axes make it positive again.
  for (int i = 1; i < N; i++)
    v *= s[i];
  return glmres::push(L, v);
}

template <int N>
int scale (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Vec<N> centre = glmarg::vec<N>(L, 3);
  float factor = glmarg::number(L, 4);
  // Scales about the point at argument 3, not about the box's own centre: 1 to 3 about 0 by 2
  // gives 2 to 6. A negative factor leaves min above max, as with -1, which gives -1 to -3.
  return glmres::push(L, Box<N>{(b.min - centre) * factor + centre, (b.max - centre) * factor + centre});
}

template <int N>
int growbox (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  // The number is the growth of the whole extent, shared by both sides: 0 to 4 grown by 2 is -1 to
  // 5. A negative number shrinks the box and can push min past max.
  float half = glmarg::number(L, 3) * 0.5f;
  return glmres::push(L, Box<N>{b.min - half, b.max + half});
}

template <int N>
int closestPoint (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  return glmres::push(L, box_closest_point<N>(b, glmarg::vec<N>(L, 3)));
}

template <int N>
int distance (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Vec<N> p = glmarg::vec<N>(L, 3);
  return glmres::push(L, glm::length(p - box_closest_point<N>(b, p)));
}

template <int N>
int distanceSphere (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Ball<N> s = glmarg::ball<N>(L, 3);
  float d = glm::length(s.centre - box_closest_point<N>(b, s.centre)) - s.radius;
  // A ball that reaches the box gives a negative difference, reported as 0.
  return glmres::push(L, d > 0.0f ? d : 0.0f);
}

template <int N>
int contains (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  return glmres::push(L, inside<N>(b, glmarg::vec<N>(L, 3)));
}

template <int N>
int containsAABB (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Box<N> o = glmarg::box<N>(L, 3);
  // Shared faces count as contained. The box that newbox starts from is contained in any box with
  // finite bounds, since INFINITY >= min and -INFINITY <= max.
  return glmres::push(L, glm::all(glm::greaterThanEqual(o.min, b.min)) && glm::all(glm::lessThanEqual(o.max, b.max)));
}

/* the box holds the component-wise span of the points */
template <int N>
bool holdsspan (const Box<N> &b, const Vec<N> &lo, const Vec<N> &hi) {
  // Only lo is held against min and only hi against max, so the caller must pass them in order on
  // every axis.
  return glm::all(glm::greaterThanEqual(lo, b.min)) && glm::all(glm::lessThanEqual(hi, b.max));
}

template <int N>
int containsSegment (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Segment<N> s = glmarg::segment<N>(L, 3);
  // The ends of a segment come in no particular order, so their component-wise min and max are
  // taken first: (0, 5) and (3, 1) span (0, 1) to (3, 5).
  return glmres::push(L, holdsspan<N>(b, glm::min(s.a, s.b), glm::max(s.a, s.b)));
}

template <int N>
int containsSphere (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Ball<N> s = glmarg::ball<N>(L, 3);
  return glmres::push(L, holdsspan<N>(b, s.centre - s.radius, s.centre + s.radius));
}

template <int N>
int enclose (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  grow<N>(b, glmarg::vec<N>(L, 3));
  return glmres::push(L, b);
}

template <int N>
int encloseSegment (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Segment<N> s = glmarg::segment<N>(L, 3);
  grow<N>(b, glm::min(s.a, s.b));
  grow<N>(b, glm::max(s.a, s.b));
  return glmres::push(L, b);
}

template <int N>
int encloseSphere (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Ball<N> s = glmarg::ball<N>(L, 3);
  // The two opposite corners of the ball's own box carry its extent on every axis, so growing by
  // them takes in the whole ball.
  grow<N>(b, s.centre - s.radius);
  grow<N>(b, s.centre + s.radius);
  return glmres::push(L, b);
}

template <int N>
int encloseAABB (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Box<N> o = glmarg::box<N>(L, 3);
  grow<N>(b, o.min);
  grow<N>(b, o.max);
  return glmres::push(L, b);
}

/* strict: boxes that only touch do not intersect */
template <int N>
int intersectsAABB (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Box<N> o = glmarg::box<N>(L, 3);
  return glmres::push(L, glm::all(glm::greaterThan(o.max, b.min)) && glm::all(glm::greaterThan(b.max, o.min)));
}

template <int N>
int intersection (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Box<N> o = glmarg::box<N>(L, 3);
  // Boxes that do not meet give an inverted box, not an error: 0 to 1 with 2 to 3 yields min 2 and
  // max 1. isDegenerate tells such a result, and one of boxes that only touch.
  return glmres::push(L, Box<N>{glm::max(b.min, o.min), glm::min(b.max, o.max)});
}

template <int N>
int projectToAxis (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Vec<N> axis = glmarg::vec<N>(L, 3);
  Vec<N> c = (b.min + b.max) * 0.5f;
  Vec<N> e = b.max - c;
  // The centre's projection plus and minus the reach of the half extents, which the absolute axis
  // makes largest whatever its signs. For (0, 0) to (2, 4) on the axis (1, -1), t = -1 and r = 3
  // give -4 to 2, the same as trying every corner.
  float t = glm::dot(c, axis), r = std::fabs(glm::dot(e, glm::abs(axis)));
  return glmres::all(L, t - r, t + r);
}

/* the slab test from the line at arguments 3 and 4 on [near, far], the
   interval given by arguments 5 and 6 or the defaults */
template <int N>
int slabresult (lua_State *L, const Box<N> &b, const Line<N> &line, float near, float far) {
  // The parameters come in as the defaults and are overwritten by the arguments if given.
  // slab_interval then works on these same two variables, so what is pushed is the interval after
  // the test.
  near = glmarg::number(L, 5, near);
  far = glmarg::number(L, 6, far);
  bool hit = slab_interval<N>(b, line, near, far);
  return glmres::all(L, hit, near, far);
}

template <int N>
int intersectsLine (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  // Infinite defaults let the line run both ways from its origin.
  return slabresult<N>(L, b, glmarg::line<N>(L, 3), -INFINITY, INFINITY);
}

template <int N>
int intersectsRay (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Line<N> ray = glmarg::line<N>(L, 3);
  // Starting at 0 leaves out what lies behind the origin, and the unit direction makes near and
  // far distances.
  return slabresult<N>(L, b, {ray.p, unit<N>(ray.dir)}, 0.0f, INFINITY);
}

/* the segment's parameters are distances from a along it; a segment no
   longer than 2^-23 is the point a */
template <int N>
int intersectsSegment (lua_State *L) {
  Box<N> b = glmarg::box<N>(L, 1);
  Segment<N> s = glmarg::segment<N>(L, 3);
  Vec<N> f = s.b - s.a;
  float length = glm::length(f);
  // Checked before 1 / length is formed. This path tests a against the box, faces included, and
  // always returns 0 and 1 without reading arguments 5 and 6.
  if (length <= kFloatEpsilon)
    return glmres::all(L, inside<N>(b, s.a), 0.0f, 1.0f);
  return slabresult<N>(L, b, {s.a, unit<N>(f * (1.0f / length))}, 0.0f, 1.0f);
}

}  // namespace glmbox

#endif
