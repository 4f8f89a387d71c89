/*
** The polygon's queries on the points p[0] to p[n - 1] (indices 0-based,
** read as unsigned 64-bit so negative ones are out of range). Each
** recomputes the plane and frame it needs; nothing is cached or
** allocated. A finalised polygon counts as one without points.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "lua.h"

#include "geometry/lglm_planes.hpp"
#include "geometry/lglm_polygons.hpp"
#include "primitives/lglm_polygon_data.hpp"
#include "module/lglm_families.hpp"
#include "primitives/lglm_primitive_args.hpp"


namespace {

using namespace glm_geometry;

// The default tolerance and the fixed threshold of the tests below. Where it bounds a length or
// gap it is absolute, not scaled to the polygon's size.
constexpr float kFeps = kFloatEpsilon;

// Raises the type error when argument 1 is not a polygon. A finalised one gives an empty view, so
// callers need only look at size().
PolygonPoints points (lua_State *L) { return glm_polygonview(*glm_checkpolygon(L, 1)); }

// A Lua -1 arrives as 2^64 - 1, so the single test k < size() rejects indices off either end.
std::uint64_t index (lua_State *L, int pos) {
  std::uint64_t k;
  gLuaBase::ReadUInt64(L, pos, k);
  return k;
}

float tolerance (lua_State *L, int pos) { return glmarg::number(L, pos, kFeps); }

// The basis and mapping queries all derive their frame here from the current points, so their 2D
// coordinates agree only while the points stay unchanged between calls.
PolygonFrame frame (const PolygonPoints &p) { return polygon_frame(p, polygon_plane(p)); }

/* x / |x| without a guard */
glm::vec3 normalised (const glm::vec3 &x) { return x / glm::length(x); }

int edge (lua_State *L) {
  PolygonPoints p = points(L);
  return glmres::push(L, p.edge(index(L, 2)));
}

int edge2d (lua_State *L) {
  PolygonPoints p = points(L);
  std::uint64_t k = index(L, 2);
  // A missing edge gives two zero vectors instead of an error, and returns before a frame is built
  // from too few points.
  if (p.size() < 2 || k >= p.size())
    return glmres::all(L, glm::vec2(0.0f), glm::vec2(0.0f));
  PolygonFrame f = frame(p);
  Segment<3> e = p.edge(k);
  return glmres::all(L, f.map(e.a), f.map(e.b));
}

// An index out of range reads as the origin, which lets diagonal and edgePlane pass indices on
// unchecked.
glm::vec3 vertex (const PolygonPoints &p, std::uint64_t i) { return i < p.size() ? p[i] : glm::vec3(0.0f); }

// Only fetches the two points: equal or neighbouring indices are accepted here, while the tests on
// them belong to diagonalExists.
int diagonal (lua_State *L) {
  PolygonPoints p = points(L);
  std::uint64_t i = index(L, 2), j = index(L, 3);
  return glmres::all(L, vertex(p, i), vertex(p, j));
}

/* clear of every edge not ending at either end, projected onto the
   plane, and the polygon convex */
int diagonalExists (lua_State *L) {
  PolygonPoints p = points(L);
  std::uint64_t i = index(L, 2), j = index(L, 3);
  const std::size_t n = p.size();
  // With the indices ordered, hi >= n checks both at once, and the order of the arguments does not
  // affect the result.
  std::uint64_t lo = i < j ? i : j, hi = i < j ? j : i;
  if (n < 3 || lo == hi || hi >= n || lo + 1 == hi)
    return glmres::push(L, false);
  Plane plane = polygon_plane(p);
  // The points need not lie exactly in the fitted plane, so diagonal and edges are both flattened
  // onto it; otherwise a height difference could hide a crossing.
  Segment<3> d{plane_project(plane, p[lo]), plane_project(plane, p[hi])};
  for (std::size_t k = 0; k < n; k++) {
    std::size_t k1 = (k + 1) % n;
    // Edges sharing an end with the diagonal have gap 0 and would always fail it. With n = 5, lo =
    // 0 and hi = 2, edges 0, 1, 2 and 4 are skipped and only edge 3 is measured.
    if (k == lo || k == hi || k1 == lo || k1 == hi)
      continue;
    Segment<3> e = p.edge(k);
    if (segment_gap({plane_project(plane, e.a), plane_project(plane, e.b)}, d) <= kFeps)
      return glmres::push(L, false);
  }
  // The loop cannot tell a clear diagonal inside the polygon from one running outside across a
  // notch. Requiring convexity settles that, so a concave polygon gives false even for a diagonal
  // that lies inside.
  return glmres::push(L, polygon_is_convex(p));
}

int basisU (lua_State *L) { return glmres::push(L, frame(points(L)).u); }
int basisV (lua_State *L) { return glmres::push(L, frame(points(L)).v); }

/* an integer is a vertex index, anything else a vector3 point */
int mapTo2D (lua_State *L) {
  PolygonPoints p = points(L);
  // This tests the Lua subtype: 2 is an index, while the float 2.0 goes on to be read as a vector.
  if (lua_isinteger(L, 2)) {
    std::uint64_t k = index(L, 2);
    return glmres::push(L, k < p.size() ? frame(p).map(p[k]) : glm::vec2(0.0f));
  }
  glm::vec3 x = glmarg::vec<3>(L, 2);
  return glmres::push(L, frame(p).map(x));
}

int mapFrom2D (lua_State *L) {
  PolygonPoints p = points(L);
  glm::vec2 m = glmarg::vec<2>(L, 2);
  return glmres::push(L, p.size() == 0 ? glm::vec3(0.0f) : frame(p).unmap(m));
}

// Half the length of the summed cross products of successive points, measured along the plane's
// normal. The unit square (0,0,0), (1,0,0), (1,1,0), (0,1,0) sums to (0,0,2), giving 1. Taking the
// absolute value makes the winding irrelevant, but parts of a self-crossing outline wound in
// opposite senses cancel.
float polygonarea (const PolygonPoints &p) {
  const std::size_t n = p.size();
  if (n < 3)
    return 0.0f;
  glm::vec3 s(0.0f);
  // Adding n before subtracting 1 keeps the unsigned index from wrapping: i = 0 pairs with point n
  // - 1, which closes the loop.
  for (std::size_t i = 0; i < n; i++)
    s += glm::cross(p[(i + n - 1) % n], p[i]);
  return std::fabs(glm::dot(polygon_plane(p).normal, s)) / 2.0f;
}

int area (lua_State *L) { return glmres::push(L, polygonarea(points(L))); }

// Counts the closing edge from the last point to the first, so two points give twice their
// distance. pointOnEdge relies on this total matching its own walk over the same edges.
float polygonperimeter (const PolygonPoints &p) {
  float sum = 0.0f;
  for (std::size_t k = 0; k < p.size(); k++) {
    Segment<3> e = p.edge(k);
    sum += glm::length(e.b - e.a);
  }
  return sum;
}

int perimeter (lua_State *L) { return glmres::push(L, polygonperimeter(points(L))); }

// The mean of the vertices, not the centre of the area: the square (0,0), (2,0), (2,2), (0,2)
// gives (1,1), but adding the vertex (1,0) moves it to (1,0.8). No points give the zero vector
// without dividing.
int centroid (lua_State *L) {
  PolygonPoints p = points(L);
  glm::vec3 sum(0.0f);
  for (std::size_t i = 0; i < p.size(); i++)
    sum += p[i];
  return glmres::push(L, p.size() == 0 ? sum : sum / static_cast<float>(p.size()));
}

/* every point from the fourth on within the tolerance (a squared
   distance) of the plane through the first three */
int isPlanar (lua_State *L) {
  PolygonPoints p = points(L);
  float t = tolerance(L, 2);
  // No points count as not planar, while one to three points pass without a test.
  if (p.size() == 0)
    return glmres::push(L, false);
  if (p.size() > 3) {
    // c is left unnormalised and its squared length moved to the other side of the comparison,
    // saving a root and a division. With c = (0,0,2) and a point 0.1 above, h = 0.2 and 0.04 <=
    // 4t, so it passes from t = 0.01, the square of 0.1.
    glm::vec3 c = glm::cross(p[1] - p[0], p[2] - p[0]);
    for (std::size_t i = 3; i < p.size(); i++) {
      float h = glm::dot(p[i] - p[0], c);
      // Written as a negated <= so that a NaN makes the polygon non-planar.
      if (!(h * h <= glm::dot(c, c) * t))
        return glmres::push(L, false);
    }
  }
  return glmres::push(L, true);
}

int isSimple (lua_State *L) { return glmres::push(L, polygon_is_simple(points(L))); }
int isNull (lua_State *L) { return glmres::push(L, points(L).size() == 0); }

// Stops at the first point with an infinite or NaN component; a polygon without points gives true.
int isfinite (lua_State *L) {
  PolygonPoints p = points(L);
  for (std::size_t i = 0; i < p.size(); i++)
    if (!allfinite<3>(p[i]))
      return glmres::push(L, false);
  return glmres::push(L, true);
}

int isDegenerate (lua_State *L) {
  PolygonPoints p = points(L);
  // The tolerance is an area here, not a distance, and an area equal to it already counts as
  // degenerate.
  float t = tolerance(L, 2);
  return glmres::push(L, p.size() < 3 || t >= polygonarea(p));
}

int isConvex (lua_State *L) { return glmres::push(L, polygon_is_convex(points(L))); }

/* the earliest point of the greatest e . p[i], and that value */
std::size_t farthest (const PolygonPoints &p, const glm::vec3 &e, float &best) {
  std::size_t at = 0;
  // Without points this value and index 0 are what the caller gets, so the index must not be used
  // before checking size().
  best = -std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < p.size(); i++) {
    float v = glm::dot(e, p[i]);
    // The strict comparison keeps the earliest of equal points. The test on i takes the first
    // point even when its value is -infinity or NaN, which no comparison would accept.
    if (v > best || i == 0) {
      best = v;
      at = i;
    }
  }
  return at;
}

int extremePoint (lua_State *L) {
  PolygonPoints p = points(L);
  glm::vec3 e = glmarg::vec<3>(L, 2);
  float best;
  std::size_t at = farthest(p, e, best);
  // An empty polygon gives the zero vector with -infinity. The direction is not normalised, so the
  // value scales with its length.
  return glmres::all(L, p.size() == 0 ? glm::vec3(0.0f) : p[at], best);
}

int projectToAxis (lua_State *L) {
  PolygonPoints p = points(L);
  glm::vec3 a = glmarg::vec<3>(L, 2);
  if (p.size() == 0)
    return glmres::all(L, 0.0f, 0.0f);
  float unused;
  // The lowest point along a is the farthest along -a, so one search serves both ends. The values
  // are then taken against a itself and scale with its length: x from 0 to 3 on the axis (2,0,0)
  // gives 0 and 6.
  std::size_t lo = farthest(p, -a, unused), hi = farthest(p, a, unused);
  return glmres::all(L, glm::dot(a, p[lo]), glm::dot(a, p[hi]));
}

template <int Sign>
int plane (lua_State *L) {
  Plane pl = polygon_plane(points(L));
  // Negating both normal and d keeps the same set of points, since n . x = d and -n . x = -d
  // agree; only the positive side changes. Flipping one alone would move the plane.
  return glmres::push(L, Plane{pl.normal * static_cast<float>(Sign), pl.d * static_cast<float>(Sign)});
}

template <int Sign>
int normal (lua_State *L) {
  return glmres::push(L, polygon_plane(points(L)).normal * static_cast<float>(Sign));
}

/* the point a fraction of the perimeter along the edges from p[0] */
int pointOnEdge (lua_State *L) {
  PolygonPoints p = points(L);
  float t = glmarg::number(L, 2);
  if (p.size() <= 1)
    return glmres::push(L, p.size() == 0 ? glm::vec3(0.0f) : p[0]);
  // Subtracting the floor wraps the fraction round the loop: 1.25 becomes 0.25, -0.25 becomes
  // 0.75, and 1 is back at p[0]. On a unit square 0.375 gives a walk of 1.5, which uses up the
  // first edge and ends midway along the second.
  float walk = (t - std::floor(t)) * polygonperimeter(p);
  for (std::size_t k = 0; k < p.size(); k++) {
    Segment<3> e = p.edge(k);
    float l = glm::length(e.b - e.a);
    if (std::fabs(l) < kFeps)
      return glmres::push(L, glm::vec3(0.0f));
    if (walk <= l)
      return glmres::push(L, e.a * (1.0f - walk / l) + e.b * (walk / l));
    walk -= l;
  }
  // Rounding can leave a small remainder after the last edge; the loop closes at p[0], so that is
  // the answer.
  return glmres::push(L, p[0]);
}

glm::vec3 edgenormal (const PolygonPoints &p, std::uint64_t k) {
  Segment<3> e = p.edge(k);
  // The cross product lies in the polygon's plane at right angles to the edge. For points
  // anticlockwise about the normal it faces outwards: an edge along x under a normal along z gives
  // -y.
  return normalised(glm::cross(normalised(e.b - e.a), polygon_plane(p).normal));
}

int edgeNormal (lua_State *L) {
  PolygonPoints p = points(L);
  return glmres::push(L, edgenormal(p, index(L, 2)));
}

int edgePlane (lua_State *L) {
  PolygonPoints p = points(L);
  std::uint64_t k = index(L, 2);
  glm::vec3 n = edgenormal(p, k);
  // Stands upright on the polygon along edge k, with d chosen so that vertex k lies on it.
  return glmres::push(L, Plane{n, glm::dot(n, vertex(p, k))});
}

/* a routine on the segment from argument 2 to argument 3 */
template <bool (*Test) (const PolygonPoints &, const glm::vec3 &, const glm::vec3 &)>
int segmenttest (lua_State *L) {
  PolygonPoints p = points(L);
  glm::vec3 a = glmarg::vec<3>(L, 2), b = glmarg::vec<3>(L, 3);
  // The routine is a template argument, so each instance is a plain function taking only the Lua
  // state, as the table of rows needs.
  return glmres::push(L, Test(p, a, b));
}

template <PolygonSide Side>
int containsPoint (lua_State *L) {
  PolygonPoints p = points(L);
  glm::vec3 x = glmarg::vec<3>(L, 2);
  return glmres::push(L, polygon_contains_point(p, x, Side, tolerance(L, 3)));
}

/* a finalised second polygon holds no points, so every polygon with
   points contains it */
int containsPolygon (lua_State *L) {
  PolygonPoints p = points(L);
  PolygonPoints q = glm_polygonview(*glm_checkpolygon(L, 2));
  float t = tolerance(L, 3);
  // Has to precede the loop, which would otherwise give true when the second polygon is empty as
  // well.
  if (p.size() == 0)
    return glmres::push(L, false);
  for (std::size_t i = 0; i < q.size(); i++)
    if (!polygon_contains_point(p, q[i], PolygonSide::Either, t))
      return glmres::push(L, false);
  return glmres::push(L, true);
}

/* both ends within t of the plane, their projections inside, and the
   projected segment clear of every projected edge */
bool containssegment (const PolygonPoints &p, const glm::vec3 &a, const glm::vec3 &b, float t) {
  if (p.size() < 3)
    return false;
  Plane plane = polygon_plane(p);
  // The caller's t limits only the height of the ends above the plane; the inside and edge tests
  // after the projection use the fixed kFeps.
  if (std::fabs(signed_distance(plane, a)) > t || std::fabs(signed_distance(plane, b)) > t)
    return false;
  Segment<3> s{plane_project(plane, a), plane_project(plane, b)};
  if (!polygon_contains_point(p, s.a, PolygonSide::Either, kFeps) || !polygon_contains_point(p, s.b, PolygonSide::Either, kFeps))
    return false;
  for (std::size_t k = 0; k < p.size(); k++) {
    Segment<3> e = p.edge(k);
    // Two ends inside do not prove containment in a concave outline, so every edge is checked.
    // Touching counts as leaving: a segment that lies along an edge or ends on one is not
    // contained.
    if (segment_gap({plane_project(plane, e.a), plane_project(plane, e.b)}, s) <= kFeps)
      return false;
  }
  return true;
}

int containsSegment (lua_State *L) {
  PolygonPoints p = points(L);
  glm::vec3 a = glmarg::vec<3>(L, 2), b = glmarg::vec<3>(L, 3);
  return glmres::push(L, containssegment(p, a, b, tolerance(L, 4)));
}

int containsTriangle (lua_State *L) {
  PolygonPoints p = points(L);
  glm::vec3 a = glmarg::vec<3>(L, 2), b = glmarg::vec<3>(L, 3), c = glmarg::vec<3>(L, 4);
  float t = tolerance(L, 5);
  // Sides are enough for a simple polygon: its outline cannot enter the triangle without crossing
  // one. The strict edge rule carries over, so a triangle touching the outline is not contained.
  return glmres::push(L, containssegment(p, a, b, t) && containssegment(p, b, c, t) && containssegment(p, c, a, t));
}

int minimalEnclosingAABB (lua_State *L) {
  PolygonPoints p = points(L);
  if (p.size() == 0)
    return glmres::all(L, glm::vec3(0.0f), glm::vec3(0.0f));
  // Both corners start from a real point, which is why the empty case returns first; a single
  // point gives two equal corners.
  glm::vec3 lo = p[0], hi = p[0];
  for (std::size_t i = 1; i < p.size(); i++) {
    lo = glm::min(lo, p[i]);
    hi = glm::max(hi, p[i]);
  }
  return glmres::all(L, lo, hi);
}

/*
** Where the line o + t e meets the polygon's plane: a direction clear of
** it gives its t; a nearly parallel one only a t within 2^-23 of 0; else
** t = 0 when o lies in the plane. The point there must be inside; a ray
** also needs t >= 0.
*/
template <bool Ray>
int intersectsLine (lua_State *L) {
  PolygonPoints p = points(L);
  glm::vec3 o = glmarg::vec<3>(L, 2), e = glmarg::vec<3>(L, 3);
  Plane plane = polygon_plane(p);
  float s = glm::dot(plane.normal, e);
  // s may be zero here; the quotient is then infinite or NaN, and the next test discards it by
  // looking at s as well. For the plane z = 0, o = (0,0,3) and e = (0,0,-1), s = -1 and t = 3.
  float t = (plane.d - glm::dot(plane.normal, o)) / s;
  if (!(std::fabs(s) > kFeps) && !(s != 0.0f && std::fabs(t) < kFeps)) {
    if (!(std::fabs(signed_distance(plane, o)) < kFeps))
      return glmres::push(L, false);
    t = 0.0f;
  }
  // A start lying in the plane had t set to 0 above, so it passes for a ray too.
  if (Ray && t < 0.0f)
    return glmres::push(L, false);
  return glmres::push(L, polygon_contains_point(p, o + e * t, PolygonSide::Either, kFeps));
}

/* the points touch or straddle the plane */
int intersectsPlane (lua_State *L) {
  PolygonPoints p = points(L);
  Plane q = glmarg::plane(L, 2);
  if (p.size() == 0)
    return glmres::push(L, false);
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  for (std::size_t i = 0; i < p.size(); i++) {
    float s = signed_distance(q, p[i]);
    // fmin and fmax pass over a NaN operand, so a point with a NaN distance leaves the range of
    // the others intact.
    lo = std::fmin(lo, s);
    hi = std::fmax(hi, s);
  }
  // Distances from -1 to 2 straddle the plane and give true; 0.5 to 2 lie on one side and give
  // false. The tolerance lets a polygon just short of the plane count as touching.
  return glmres::push(L, lo <= kFeps && hi >= -kFeps);
}

// The functions have internal linkage and are reached from outside only through this table, so a
// new query needs a row as well. The CCW and CW names, the contains variants and the line and ray
// tests share bodies that differ in a template argument.
constexpr gLuaRow rows[] = {
  {"edge", edge},
  {"edge2d", edge2d},
  {"diagonal", diagonal},
  {"diagonalExists", diagonalExists},
  {"basisU", basisU},
  {"basisV", basisV},
  {"mapTo2D", mapTo2D},
  {"mapFrom2D", mapFrom2D},
  {"area", area},
  {"perimeter", perimeter},
  {"centroid", centroid},
  {"isPlanar", isPlanar},
  {"isSimple", isSimple},
  {"isNull", isNull},
  {"isfinite", isfinite},
  {"isDegenerate", isDegenerate},
  {"isConvex", isConvex},
  {"extremePoint", extremePoint},
  {"projectToAxis", projectToAxis},
  {"planeCCW", plane<1>},
  {"normalCCW", normal<1>},
  {"planeCW", plane<-1>},
  {"normalCW", normal<-1>},
  {"pointOnEdge", pointOnEdge},
  {"edgeNormal", edgeNormal},
  {"edgePlane", edgePlane},
  {"containsSegment2D", segmenttest<polygon_contains_segment_2d>},
  {"contains", containsPoint<PolygonSide::Either>},
  {"containsAbove", containsPoint<PolygonSide::Above>},
  {"containsBelow", containsPoint<PolygonSide::Below>},
  {"containsPolygon", containsPolygon},
  {"containsSegment", containsSegment},
  {"containsTriangle", containsTriangle},
  {"minimalEnclosingAABB", minimalEnclosingAABB},
  {"intersectsSegment2D", segmenttest<polygon_intersects_segment_2d>},
  {"intersectsLine", intersectsLine<false>},
  {"intersectsRay", intersectsLine<true>},
  {"intersectsSegment", segmenttest<polygon_intersects_segment>},
  {"intersectsPlane", intersectsPlane},
};

}  // namespace

// A const at namespace scope is internal unless already declared extern, so an included header
// must declare this name for other sources to link to it.
const gLuaRows glm_polygon_query_rows{rows};
