/*
** The ball functions that spheres and circles share by dimension: built
** once over N and registered by the sphere (N = 3) and circle (N = 2)
** sub-tables. A ball is its centre and radius at arguments 1 and 2.
*/

#ifndef lglm_ball_members_hpp
#define lglm_ball_members_hpp

#include <cmath>

#include <glm/ext/scalar_relational.hpp>
#include <glm/ext/vector_relational.hpp>

#include "lua.h"

#include "geometry/lglm_box.hpp"
#include "geometry/lglm_enclose.hpp"
#include "geometry/lglm_lines.hpp"
#include "lglm_tolerance.hpp"
#include "primitives/lglm_primitive_args.hpp"


namespace glmball {

using namespace glm_geometry;

/* (r, 0) or (r, 0, 0) */
template <int N>
Vec<N> firstaxis (float r) {
  // The other components stay 0. encloseSphere falls back on this offset when two centres coincide
  // and give no direction of their own.
  Vec<N> v(0.0f);
  v[0] = r;
  return v;
}

// Kept squared so that the tests below need no square root; whatever it is compared with must be
// squared too, as in r * r >= dist2.
template <int N>
float dist2 (const Vec<N> &x, const Vec<N> &y) { return glm::dot(y - x, y - x); }

/* a gap pushed as itself when positive, else 0 (NaN included) */
inline int gap (lua_State *L, float g) { return glmres::push(L, g > 0.0f ? g : 0.0f); }

// Exact comparison, component by component, with the second ball at arguments 3 and 4. A NaN in
// either ball makes them unequal, and no tolerance is read; that is the job of equal and notEqual.
template <int N>
int operator_equals (lua_State *L) {
  Ball<N> a = glmarg::ball<N>(L, 1), b = glmarg::ball<N>(L, 3);
  return glmres::push(L, a.centre == b.centre && a.radius == b.radius);
}

/* the centres by the vector rule, then the radii by the scalar one (a
   vector tolerance gives the radii its x) */
template <int N, bool Equal>
int compare (lua_State *L) {
  Ball<N> a = glmarg::ball<N>(L, 1), b = glmarg::ball<N>(L, 3);
  gLuaBase base(L);
  gTolerance<N> t = glm_readtolerance<N>(base, 5);
  // Without a usable tolerance the comparison still allows kFloatEpsilon, so equal can hold for
  // balls that operator_equals tells apart. Setting the kind here lets the default branch below
  // serve both cases.
  if (t.kind == gToleranceKind::Exact) {
    t.kind = gToleranceKind::Epsilon;
    t.epsilon = kFloatEpsilon;
  }
  gBVec<N> centres;
  bool radii;
  switch (t.kind) {
    case gToleranceKind::Ulps:
      centres = Equal ? glm::equal(a.centre, b.centre, int(t.ulps)) : glm::notEqual(a.centre, b.centre, int(t.ulps));
      radii = Equal ? glm::equal(a.radius, b.radius, int(t.ulps)) : glm::notEqual(a.radius, b.radius, int(t.ulps));
      break;
    case gToleranceKind::Each:
      centres = Equal ? glm::equal(a.centre, b.centre, t.each) : glm::notEqual(a.centre, b.centre, t.each);
      radii = Equal ? glm::equal(a.radius, b.radius, t.each.x) : glm::notEqual(a.radius, b.radius, t.each.x);
      break;
    default:
      centres = Equal ? glm::equal(a.centre, b.centre, t.epsilon) : glm::notEqual(a.centre, b.centre, t.epsilon);
      radii = Equal ? glm::equal(a.radius, b.radius, t.epsilon) : glm::notEqual(a.radius, b.radius, t.epsilon);
      break;
  }
  // The two results are opposites in how they combine: equal needs every centre component and the
  // radii to match, while notEqual is satisfied by one component or the radii alone.
  return glmres::push(L, Equal ? glm::all(centres) && radii : glm::any(centres) || radii);
}

template <int N>
int equal (lua_State *L) { return compare<N, true>(L); }
template <int N>
int notEqual (lua_State *L) { return compare<N, false>(L); }

// The ball comes back as given: neither the centre nor the radius changes sign.
template <int N>
int operator_negate (lua_State *L) {
  return glmres::push(L, glmarg::ball<N>(L, 1));
}

// Sign is 1 for addition and -1 for subtraction; the vector at argument 3 shifts the centre and
// the radius stays.
template <int N, int Sign>
int move (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  s.centre += glmarg::vec<N>(L, 3) * static_cast<float>(Sign);
  return glmres::push(L, s);
}

// Tries f on each centre component and then on the radius, stopping at the first hit. isfinite
// uses it in the negative: no value may fail to be finite.
template <int N, typename F>
bool anyvalue (const Ball<N> &s, F &&f) {
  for (int i = 0; i < N; i++)
    if (f(s.centre[i]))
      return true;
  return f(s.radius);
}

template <int N>
int isinf (lua_State *L) {
  return glmres::push(L, anyvalue<N>(glmarg::ball<N>(L, 1), [](float x) { return std::isinf(x); }));
}

template <int N>
int isnan (lua_State *L) {
  return glmres::push(L, anyvalue<N>(glmarg::ball<N>(L, 1), [](float x) { return std::isnan(x); }));
}

template <int N>
int isfinite (lua_State *L) {
  return glmres::push(L, !anyvalue<N>(glmarg::ball<N>(L, 1), [](float x) { return !std::isfinite(x); }));
}

template <int N>
int isDegenerate (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  // Written as !(radius > 0) rather than radius <= 0 so that a NaN radius counts as well as a zero
  // or negative one. A centre that is not finite gives false whatever the radius.
  return glmres::push(L, !(s.radius > 0.0f) && allfinite<N>(s.centre));
}

template <int N>
int extremePoint (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  Vec<N> d = glmarg::vec<N>(L, 3);
  float l = glm::length(d);
  // The direction need not be unit, since dividing by its length l scales it to the radius: radius
  // 2 and d = (0, 4) give the factor 0.5 and the offset (0, 2). A direction of nearly no length
  // would divide by about 0, so the centre is returned instead.
  return glmres::push(L, std::fabs(l) < kFloatEpsilon ? s.centre : s.centre + d * (s.radius / l));
}

template <int N>
int projectToAxis (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  float p = glm::dot(s.centre, glmarg::vec<N>(L, 3));
  // The radius is not scaled by the length of the axis, so the interval is the ball's true extent
  // for a unit axis only.
  return glmres::all(L, p - s.radius, p + s.radius);
}

template <int N>
int maximalContainedAABB (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  float h = (std::sqrt(3.0f) * s.radius) * 0.5f;
  return glmres::push(L, Box<N>{s.centre - h, s.centre + h});
}

// The tolerance e is added to the squared radius, so it is in squared units: radius 2 with e =
// 0.41 accepts points up to the root of 4.41, which is 2.1 from the centre. Points on the surface
// count as within.
template <int N>
bool within (const Ball<N> &s, const Vec<N> &p, float e) { return s.radius * s.radius + e >= dist2<N>(s.centre, p); }

template <int N>
int contains (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  Vec<N> p = glmarg::vec<N>(L, 3);
  return glmres::push(L, within<N>(s, p, glmarg::number(L, 4, kFloatEpsilon)));
}

template <int N>
int containsSegment (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  Segment<N> g = glmarg::segment<N>(L, 3);
  // A ball is convex, so a segment lies in it as soon as both ends do.
  return glmres::push(L, within<N>(s, g.a, kFloatEpsilon) && within<N>(s, g.b, kFloatEpsilon));
}

template <int N>
int containsAABB (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  Box<N> b = glmarg::box<N>(L, 3);
  // All corners are tried, 4 for N = 2 and 8 for N = 3, and the first one outside settles the
  // answer. By convexity the corners stand for the whole box.
  for (int k = 0; k < (1 << N); k++)
    if (!within<N>(s, box_corner<N>(b, k), kFloatEpsilon))
      return glmres::push(L, false);
  return glmres::push(L, true);
}

/* the squared distance of the centres beside the plain radii */
template <int N>
int containsSphere (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1), o = glmarg::ball<N>(L, 3);
  float e = glmarg::number(L, 5, kFloatEpsilon);
  return glmres::push(L, e >= (dist2<N>(s.centre, o.centre) + o.radius) - s.radius);
}

template <int N>
int distance (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  // A point inside the ball makes the difference negative, which gap turns into 0: radius 3 gives
  // 2 for a point 5 away and 0 for one 1 away.
  return gap(L, glm::length(glmarg::vec<N>(L, 3) - s.centre) - s.radius);
}

template <int N>
int distanceSphere (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1), o = glmarg::ball<N>(L, 3);
  return gap(L, (glm::length(o.centre - s.centre) - s.radius) - o.radius);
}

template <int N>
int distanceAABB (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  Box<N> b = glmarg::box<N>(L, 3);
  // When the ball reaches the box, the distance from the centre to the box is at most the radius,
  // so gap reports 0.
  return gap(L, glm::length(s.centre - box_closest_point<N>(b, s.centre)) - s.radius);
}

/* lines are measured from their origin forward, as rays */
template <int N>
int distanceRay (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  Line<N> l = glmarg::line<N>(L, 3);
  return gap(L, glm::length(s.centre - (l.p + l.dir * halfline_parameter<N>(l, s.centre))) - s.radius);
}

template <int N>
int distanceSegment (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  Segment<N> g = glmarg::segment<N>(L, 3);
  Vec<N> f = g.b - g.a;
  float k = glm::dot(f, s.centre - g.a) / glm::dot(f, f);
  // k is the fraction along the segment where the centre projects, and the clamp keeps the point
  // between the ends. For a = (0, 0), b = (4, 0), a centre (7, 4) and radius 1, k = 28 / 16 = 1.75
  // becomes 1, the nearest point is b, and the result is 5 - 1 = 4.
  k = k < 0.0f ? 0.0f : k;
  k = k > 1.0f ? 1.0f : k;
  return gap(L, glm::length(s.centre - (g.a + f * k)) - s.radius);
}

template <int N>
int closestPoint (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  Vec<N> d = glmarg::vec<N>(L, 3) - s.centre;
  float l = glm::length(d);
  // The smaller of radius and distance is the length kept along d, so a point inside stays where
  // it is and one outside is pulled to the surface: radius 2 and distance 8 scale d by 0.25.
  return glmres::push(L, s.centre + d * ((s.radius < l ? s.radius : l) / l));
}

template <int N>
int intersectsSphere (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1), o = glmarg::ball<N>(L, 3);
  float r = o.radius + s.radius;
  // Touching balls intersect: radii 1 and 2 with centres 3 apart compare 9 >= 9.
  return glmres::push(L, r * r >= dist2<N>(s.centre, o.centre));
}

template <int N>
int intersectsAABB (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  Box<N> b = glmarg::box<N>(L, 3);
  return glmres::push(L, s.radius * s.radius >= dist2<N>(s.centre, box_closest_point<N>(b, s.centre)));
}

template <int N>
int intersectsPlane (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  Vec<N> normal = glmarg::vec<N>(L, 3);
  float offset = glmarg::number(L, 4);
  // The plane is the points x with normal . x = offset. The left side is a length, so the normal
  // must be unit for the right side to be the distance from the centre; a ball that just touches
  // counts.
  return glmres::push(L, s.radius >= std::fabs(glm::dot(normal, s.centre) - offset));
}

/* the crossings solved for a unit direction; the numbers at 5 and 6 are
   read for their errors alone */
template <int N>
int intersectsLine (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  Line<N> l = glmarg::line<N>(L, 3);
  glmarg::unused(L, 5, 6);
  float t1, t2;
  // The direction goes in as given, where intersectsRay and intersectsSegment normalise theirs
  // first. A caller must pass a unit direction for t1 and t2 to be distances.
  lua_Integer count = line_sphere_roots<N>(l, s, t1, t2);
  return glmres::all(L, count, t1, t2);
}

template <int N>
int intersectsRay (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  Line<N> l = glmarg::line<N>(L, 3);
  glmarg::unused(L, 5, 6);
  float t1, t2;
  lua_Integer count = line_sphere_roots<N>({l.p, unit<N>(l.dir)}, s, t1, t2);
  // A negative first root lies behind the origin, so the second takes its place: roots -1 and 3,
  // from an origin inside the ball, report 3 twice with the count still 2. Roots -5 and -3 leave
  // t1 at -3, and the count becomes 0.
  if (count == 2 && t1 < 0.0f)
    t1 = t2;
  return glmres::all(L, t1 >= 0.0f ? count : lua_Integer{0}, t1, t2);
}

template <int N>
int intersectsSegment (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  Segment<N> g = glmarg::segment<N>(L, 3);
  glmarg::unused(L, 5, 6);
  float t1, t2;
  lua_Integer count = line_sphere_roots<N>({g.a, unit<N>(unit<N>(g.b - g.a))}, s, t1, t2);
  float length = glm::length(g.b - g.a);
  // The roots are distances from a, so they are held against the length before being turned into
  // fractions; on a miss they are returned undivided. A hit keeps both roots of the whole line
  // unclamped: length 4 with roots -1 and 2 gives -0.25 and 0.5.
  if (count == 0 || t2 < 0.0f || t1 > length)
    return glmres::all(L, lua_Integer{0}, t1, t2);
  return glmres::all(L, count, t1 / length, t2 / length);
}

template <int N>
int enclose (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  // enclose_point changes s in place, which is why s itself is pushed afterwards.
  enclose_point<N>(s, glmarg::vec<N>(L, 3), kFloatEpsilon);
  return glmres::push(L, s);
}

/* the farther end first, b on ties */
template <int N>
int encloseSegment (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  Segment<N> g = glmarg::segment<N>(L, 3);
  // The order is fixed from the original centre before either step, because the first
  // enclose_point may already move or enlarge s.
  bool afirst = dist2<N>(s.centre, g.a) > dist2<N>(s.centre, g.b);
  enclose_point<N>(s, afirst ? g.a : g.b, 0.0f);
  enclose_point<N>(s, afirst ? g.b : g.a, 0.0f);
  return glmres::push(L, s);
}

/* the second sphere's two points on the line through both centres */
template <int N>
int encloseSphere (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1), o = glmarg::ball<N>(L, 3);
  Vec<N> d = o.centre - s.centre;
  // Centres that nearly coincide leave d without a usable direction, and dividing by its length
  // would fail. Otherwise the offset has length o.radius: d = (3, 4) and radius 1 give (0.6, 0.8),
  // so the far point is enclosed first and the near one second.
  Vec<N> offset = glm::dot(d, d) < kFloatEpsilon ? firstaxis<N>(o.radius) : d * (o.radius / glm::length(d));
  enclose_point<N>(s, o.centre + offset, 0.0f);
  enclose_point<N>(s, o.centre - offset, 0.0f);
  return glmres::push(L, s);
}

template <int N>
int encloseAABB (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  return glmres::push(L, enclose_box<N>(s, glmarg::box<N>(L, 3)));
}

template <int N>
int extendRadiusToContain (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1);
  float l = glm::length(glmarg::vec<N>(L, 3) - s.centre) + glmarg::number(L, 4, kFloatEpsilon);
  // The centre stays and the radius never shrinks. The tolerance is part of the length compared,
  // so it can enlarge a ball that already holds the point: radius 1, distance 0.8 and tolerance
  // 0.5 give 1.3.
  return glmres::push(L, Ball<N>{s.centre, l > s.radius ? l : s.radius});
}

template <int N>
int extendRadiusToContainSphere (lua_State *L) {
  Ball<N> s = glmarg::ball<N>(L, 1), o = glmarg::ball<N>(L, 3);
  // The far side of the other ball decides: centres 3 apart and an other radius of 2 need at least
  // 5, plus the tolerance.
  float l = (glm::length(o.centre - s.centre) + o.radius) + glmarg::number(L, 5, kFloatEpsilon);
  return glmres::push(L, Ball<N>{s.centre, l > s.radius ? l : s.radius});
}

}  // namespace glmball

#endif
