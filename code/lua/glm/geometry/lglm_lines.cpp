/*
** The line-line step first, then the clamping of each pair: a parameter
** outside a ray or segment falls back to the half-line projection of the
** endpoint it crossed.
*/

#include "geometry/lglm_lines.hpp"

#include <cmath>

namespace glm_geometry {

// The line-line step solves both parameters as if the ray ran both ways, and only d2 then needs a
// limit. With line p = (0, 0, 0), dir = (1, 0, 0), ray start (3, 2, 0) and a solved d2 of -2, d2
// becomes 0, d is projected anew as 3 and the point is (3, 0, 0).
Closest<3> closest_line_ray (const Line<3> &line, const Line<3> &ray) {
  Closest<3> r;
  // The negated comparison also sends a NaN d2 to the ray's start.
  if (closest_line_line<3>(line.p, line.dir, ray.p, ray.dir, r.d, r.d2) && !(r.d2 >= 0.0f)) {
    r.d2 = 0.0f;
    r.d = halfline_parameter<3>(line, ray.p);
  }
  r.point = line.p + line.dir * r.d;
  return r;
}

Closest<3> closest_line_segment (const Line<3> &line, const Segment<3> &segment) {
  Closest<3> r;
  // The direction segment.b - segment.a is not made unit, so d2 comes out as a fraction and the
  // ends sit at 0 and 1.
  if (closest_line_line<3>(line.p, line.dir, segment.a, segment.b - segment.a, r.d, r.d2)) {
    if (r.d2 < 0.0f) {
      r.d2 = 0.0f;
      r.d = halfline_parameter<3>(line, segment.a);
    }
    else if (r.d2 > 1.0f) {
      r.d2 = 1.0f;
      r.d = halfline_parameter<3>(line, segment.b);
    }
  }
  r.point = line.p + line.dir * r.d;
  return r;
}

template <int D>
Closest<D> closest_segment_line (const Segment<D> &segment, const Line<D> &line) {
  Closest<D> r;
  float s = 0.0f, t = 0.0f;
  // This stands as the answer when closest_line_line returns false.
  r.point = segment.a;
  if (closest_line_line<D>(line.p, line.dir, segment.a, segment.b - segment.a, s, t)) {
    if (t < 0.0f) {
      t = 0.0f;
      s = halfline_parameter<D>(line, segment.a);
    }
    else if (t > 1.0f) {
      t = 1.0f;
      s = halfline_parameter<D>(line, segment.b);
      r.point = segment.b;
    }
    else
      r.point = segment_point<D>(segment, t);
  }
  // The order turns round here: d belongs to the segment, the first argument, although the solve
  // put the line first.
  r.d = t;
  r.d2 = s;
  return r;
}

template Closest<2> closest_segment_line<2> (const Segment<2> &, const Line<2> &);
template Closest<3> closest_segment_line<3> (const Segment<3> &, const Line<3> &);

// near and far are read as well as written: the caller sets the starting interval and the loop can
// only shrink it. For a slab from 1 to 3 with o = 4 and v = -1, the candidates are t1 = 3 and t2 =
// 1, so the line enters at 1 and leaves at 3.
template <int D>
bool slab_interval (const Box<D> &box, const Line<D> &line, float &near, float &far) {
  for (int i = 0; i < D; i++) {
    const float o = line.p[i], v = line.dir[i];
    // Dividing by such a small component would blow up, so the origin alone decides; lying on a
    // face counts as inside.
    if (std::fabs(v) <= kFloatEpsilon) {
      if (o < box.min[i] || o > box.max[i])
        return false;
    }
    else {
      const float inv = 1.0f / v;
      const float t1 = (box.min[i] - o) * inv, t2 = (box.max[i] - o) * inv;
      /* a NaN candidate fails its comparison and leaves the bound */
      const float enter = t2 > t1 ? t1 : t2, leave = t2 > t1 ? t2 : t1;
      if (enter > near)
        near = enter;
      if (leave < far)
        far = leave;
    }
    if (i < D - 1 && near > far)
      return false;
  }
  return far >= near;
}

template bool slab_interval<2> (const Box<2> &, const Line<2> &, float &, float &);
template bool slab_interval<3> (const Box<3> &, const Line<3> &, float &, float &);

// With a unit dir the quadratic is t^2 + B t + (w . w - r^2). From p = (-3, 0, 0) along +x against
// a unit ball at the origin, B = -6 and disc = 4, giving t1 = 2 and t2 = 4.
template <int D>
int line_sphere_roots (const Line<D> &line, const Ball<D> &ball, float &t1, float &t2) {
  const Vec<D> w = line.p - ball.centre;
  const float B = 2.0f * glm::dot(line.dir, w);
  const float disc = B * B - 4.0f * (glm::dot(w, w) - ball.radius * ball.radius);
  if (disc < 0.0f) {
    // The reversed infinities form an empty interval, so no t satisfies t1 <= t <= t2.
    t1 = INFINITY;
    t2 = -INFINITY;
    return 0;
  }
  if (disc < kFloatEpsilon) {
    t1 = t2 = -B * 0.5f;
    return 1;
  }
  const float R = std::sqrt(disc);
  t1 = (-B - R) * 0.5f;
  t2 = (R - B) * 0.5f;
  return 2;
}

template int line_sphere_roots<2> (const Line<2> &, const Ball<2> &, float &, float &);
template int line_sphere_roots<3> (const Line<3> &, const Ball<3> &, float &, float &);

bool line_plane_crossing (const Line<3> &line, const Plane &plane, float &t) {
  const float den = glm::dot(plane.normal, line.dir);
  const float h = plane.d - glm::dot(plane.normal, line.p);
  t = 0.0f;
  // A nearly parallel line is accepted only when its crossing is almost at line.p; den != 0 guards
  // the division in that second test.
  if (std::fabs(den) > kFloatEpsilon || (den != 0.0f && std::fabs(h / den) < kFloatEpsilon)) {
    t = h / den;
    return true;
  }
  return false;
}

}  // namespace glm_geometry
