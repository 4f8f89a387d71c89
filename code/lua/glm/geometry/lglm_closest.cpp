/*
** The closest-point routines: the line-line parameters first, then each
** pair's own clamping of the parameters that fall outside a ray or a
** segment, choosing between endpoint candidates by their distances.
*/

#include "geometry/lglm_closest.hpp"

#include <algorithm>
#include <cmath>

namespace glm_geometry {

namespace {

constexpr float kEpsilon = 1.1920929e-07f;

float clamp01 (float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

template <int D>
float length2 (const Point<D> &v) { return glm::dot(v, v); }

/* the parameter of the point of segment a + k (b - a) nearest to p */
template <int D>
float segmentparameter (const Point<D> &p, const Point<D> &a, const Point<D> &v) {
  return clamp01(glm::dot(p - a, v) / glm::dot(v, v));
}

}  // namespace

template <int D>
bool closest_line_line (const Point<D> &p0, const Point<D> &u, const Point<D> &p1, const Point<D> &v, float &d, float &d2) {
  d = 0.0f;
  d2 = 0.0f;
  if (std::sqrt(glm::dot(u, u)) <= kEpsilon || std::sqrt(glm::dot(v, v)) <= kEpsilon)
    return false;
  Point<D> w = p0 - p1;
  float a = glm::dot(u, u), b = glm::dot(u, v), c = glm::dot(v, v), e = glm::dot(w, v), f = glm::dot(w, u);
  if (c != 0.0f) {
    float den = a * c - b * b;
    if (den != 0.0f)
      d = (b * e - f * c) / den;
    d2 = (b * d + e) / c;
  }
  return true;
}

Closest<3> closest_ray_ray (const Point<3> &p0, const Point<3> &u, const Point<3> &p1, const Point<3> &v) {
  Closest<3> r;
  closest_line_line<3>(p0, u, p1, v, r.d, r.d2);
  if (r.d >= 0.0f && r.d2 >= 0.0f) {
    r.point = p0 + r.d * u;
  }
  else if (r.d >= 0.0f) {
    r.d2 = 0.0f;
    r.d = std::max(0.0f, glm::dot(p1 - p0, u));
    r.point = p0 + r.d * u;
  }
  else if (r.d2 >= 0.0f) {
    r.d = 0.0f;
    r.d2 = std::max(0.0f, glm::dot(p0 - p1, v));
    r.point = p0;
  }
  else {
    float dA = std::max(0.0f, glm::dot(p1 - p0, u));
    Point<3> P = p0 + dA * u;
    float dB = std::max(0.0f, glm::dot(p0 - p1, v));
    Point<3> Q = p1 + dB * v;
    if (length2<3>(p0 - Q) >= length2<3>(p1 - P)) {
      r.point = P;
      r.d = dA;
      r.d2 = 0.0f;
    }
    else {
      r.point = p0;
      r.d = 0.0f;
      r.d2 = dB;
    }
  }
  return r;
}

Closest<3> closest_ray_line (const Point<3> &p0, const Point<3> &u, const Point<3> &p1, const Point<3> &v) {
  Closest<3> r;
  closest_line_line<3>(p0, u, p1, v, r.d, r.d2);
  if (r.d >= 0.0f) {
    r.point = p0 + r.d * u;
  }
  else {
    r.d = 0.0f;
    r.d2 = std::max(0.0f, glm::dot(p0 - p1, v));
    r.point = p0;
  }
  return r;
}

Closest<3> closest_ray_segment (const Point<3> &p0, const Point<3> &u, const Point<3> &a, const Point<3> &b) {
  Closest<3> r;
  Point<3> v = b - a;
  closest_line_line<3>(p0, u, a, v, r.d, r.d2);
  if (r.d >= 0.0f) {
    if (r.d2 < 0.0f) {
      r.d2 = 0.0f;
      r.d = std::max(0.0f, glm::dot(a - p0, u));
    }
    else if (r.d2 > 1.0f) {
      r.d2 = 1.0f;
      r.d = std::max(0.0f, glm::dot(b - p0, u));
    }
    r.point = p0 + r.d * u;
  }
  else if (r.d2 >= 0.0f && r.d2 <= 1.0f) {
    r.d = 0.0f;
    r.d2 = segmentparameter<3>(p0, a, v);
    r.point = p0;
  }
  else {
    bool first = r.d2 < 0.0f;
    Point<3> E = first ? a : b;
    float dE = std::max(0.0f, glm::dot(E - p0, u));
    Point<3> R = p0 + dE * u;
    float k = segmentparameter<3>(p0, a, v);
    Point<3> S = a + k * v;
    if (length2<3>(p0 - S) >= length2<3>(E - R)) {
      r.point = R;
      r.d = dE;
      r.d2 = first ? 0.0f : 1.0f;
    }
    else {
      r.point = p0;
      r.d = 0.0f;
      r.d2 = k;
    }
  }
  return r;
}

template <int D>
Closest<D> closest_segment_segment (const Point<D> &a0, const Point<D> &b0, const Point<D> &a1, const Point<D> &b1) {
  Closest<D> r;
  Point<D> u = b0 - a0, v = b1 - a1;
  closest_line_line<D>(a0, u, a1, v, r.d, r.d2);
  bool inside = r.d >= 0.0f && r.d <= 1.0f;
  if (inside && r.d2 >= 0.0f && r.d2 <= 1.0f) {
    r.point = a0 + r.d * u;
  }
  else if (inside) {
    Point<D> E = r.d2 < 0.0f ? a1 : b1;
    r.d2 = r.d2 < 0.0f ? 0.0f : 1.0f;
    r.d = segmentparameter<D>(E, a0, u);
    r.point = a0 + r.d * u;
  }
  else {
    Point<D> EA = r.d < 0.0f ? a0 : b0;
    Point<D> EB = r.d2 < 0.0f ? a1 : b1;
    r.d = r.d < 0.0f ? 0.0f : 1.0f;
    r.d2 = r.d2 < 0.0f ? 0.0f : 1.0f;
    float tA = segmentparameter<D>(EB, a0, u);
    Point<D> PA = a0 + tA * u;
    float tB = segmentparameter<D>(EA, a1, v);
    Point<D> PB = a1 + tB * v;
    if (length2<D>(EB - PA) <= length2<D>(EA - PB)) {
      r.point = PA;
      r.d = tA;
    }
    else {
      r.point = EA;
      r.d2 = tB;
    }
  }
  return r;
}

Closest<2> closest_segment2d_ray (const Point<2> &p, const Point<2> &dir, const Point<2> &a, const Point<2> &b) {
  Closest<2> r;
  Point<2> f = b - a;
  float ff = glm::dot(f, f);
  if (std::sqrt(glm::dot(dir, dir)) > kEpsilon && std::sqrt(ff) > kEpsilon && ff != 0.0f) {
    float A = glm::dot(dir, f), B = glm::dot(p - a, f);
    float den = glm::dot(dir, dir) * ff - A * A;
    if (den != 0.0f)
      r.d = (A * B - glm::dot(dir, p - a) * ff) / den;
    r.d2 = (r.d * A + B) / ff;
  }
  if (r.d < 0.0f) {
    r.d = 0.0f;
    float k = clamp01(glm::dot(p - a, f) / ff);
    if (r.d2 >= 0.0f && r.d2 <= 1.0f) {
      r.point = p;
      r.d2 = k;
      return r;
    }
    bool first = r.d2 < 0.0f;
    Point<2> E = first ? a : b;
    float dE = std::max(0.0f, glm::dot(E - p, dir));
    if (length2<2>(p - (a + k * f)) >= length2<2>(E - (p + dE * dir))) {
      r.point = p + dE * dir;
      r.d = dE;
      r.d2 = first ? 0.0f : 1.0f;
    }
    else {
      r.point = p;
      r.d2 = k;
    }
    return r;
  }
  if (r.d2 < 0.0f) {
    r.d2 = 0.0f;
    r.d = std::max(0.0f, glm::dot(a - p, dir));
  }
  else if (r.d2 > 1.0f) {
    r.d2 = 1.0f;
    r.d = std::max(0.0f, glm::dot(b - p, dir));
  }
  r.point = p + r.d * dir;
  return r;
}

template bool closest_line_line<2> (const Point<2> &, const Point<2> &, const Point<2> &, const Point<2> &, float &, float &);
template bool closest_line_line<3> (const Point<3> &, const Point<3> &, const Point<3> &, const Point<3> &, float &, float &);
template Closest<2> closest_segment_segment<2> (const Point<2> &, const Point<2> &, const Point<2> &, const Point<2> &);
template Closest<3> closest_segment_segment<3> (const Point<3> &, const Point<3> &, const Point<3> &, const Point<3> &);

}  // namespace glm_geometry
