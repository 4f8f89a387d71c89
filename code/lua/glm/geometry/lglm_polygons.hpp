/*
** Polygon routines as plain functions on a polygon's points: its plane,
** its 2D frame, simplicity, convexity, point and segment containment and
** segment crossings, and the rotation in place. A polygon is closed: edge
** i runs from p[i] to p[(i + 1) mod n]. Nothing here allocates.
*/

#ifndef lglm_polygons_hpp
#define lglm_polygons_hpp

#include <cstddef>
#include <span>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "geometry/lglm_shapes.hpp"

namespace glm_geometry {

/* the points p[0] to p[n - 1], each held in a 16-byte slot */
class PolygonPoints {
 public:
  PolygonPoints () = default;
  explicit PolygonPoints (std::span<const glm::vec4> slots) : slots_(slots) {}

  std::size_t size () const { return slots_.size(); }
  glm::vec3 operator[] (std::size_t i) const { return glm::vec3(slots_[i]); }

  /* the ends of edge k: (0, 0, 0) twice for k out of range */
  Segment<3> edge (std::size_t k) const;

 private:
  std::span<const glm::vec4> slots_;
};

/* the plane of the points (unit normal where it exists): the first
   non-collinear triple's, with fallbacks for fewer or collinear points */
Plane polygon_plane (const PolygonPoints &p);

/*
** The polygon's 2D frame: U along the first edge, V = N x U, both made
** unit without a guard ((1, 0, 0) and (0, 0, 1) below two points), and
** the origin p[0] ((0, 0, 0) without points).
*/
struct PolygonFrame {
  glm::vec3 origin, u, v;

  glm::vec2 map (const glm::vec3 &x) const { return {glm::dot(u, x - origin), glm::dot(v, x - origin)}; }
  glm::vec3 unmap (const glm::vec2 &m) const { return origin + u * m.x + v * m.y; }
};

PolygonFrame polygon_frame (const PolygonPoints &p, const Plane &plane);

/* the distance between the closest points of two segments */
float segment_gap (const Segment<3> &s, const Segment<3> &t);

/* no two non-adjacent edges, projected onto the plane, within 2^-23 */
bool polygon_is_simple (const PolygonPoints &p);

/* every three consecutive points turn counter-clockwise or run straight
   in the frame; false without points, true for one to three */
bool polygon_is_convex (const PolygonPoints &p);

/* the side a point may lie on for containment */
enum class PolygonSide { Above = 0, Below = 1, Either = 2 };

/* the point within thickness h of the plane on the side asked, and
   inside by the even-odd rule in the frame centred on it */
bool polygon_contains_point (const PolygonPoints &p, const glm::vec3 &q, PolygonSide side, float h);

/* a segment whose x and y are frame coordinates: clear of every edge and
   its first end inside, or touching an edge or with its first end inside */
bool polygon_contains_segment_2d (const PolygonPoints &p, const glm::vec3 &a, const glm::vec3 &b);
bool polygon_intersects_segment_2d (const PolygonPoints &p, const glm::vec3 &a, const glm::vec3 &b);

/* a 3D segment through the polygon, or within its plane across it */
bool polygon_intersects_segment (const PolygonPoints &p, const glm::vec3 &a, const glm::vec3 &b);

/* every point x becomes x + 2 (w (u x x) + u x (u x x)), q not normalised */
void polygon_transform (const glm::quat &q, std::span<glm::vec4> points);

}  // namespace glm_geometry

#endif
