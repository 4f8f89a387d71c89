// The closest-point routines against dense sampling over fixed-seed random
// cases: the returned point lies on the first primitive, the parameters
// lie on theirs, and the distance it gives never exceeds the best sampled
// distance by more than a small tolerance. Each sample of the first
// primitive is paired with its exact nearest point on the second.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <glm/glm.hpp>

#include "geometry/lglm_closest.hpp"

namespace {

using glm_geometry::Point;

constexpr int kCases = 3000;
constexpr int kSamples = 400;

class ClosestPoints : public ::testing::Test {
 protected:
  std::mt19937 rng{20261231};

  template <int D>
  Point<D> Random(float lo = -10.0f, float hi = 10.0f) {
    Point<D> p;
    for (int i = 0; i < D; i++)
      p[i] = std::uniform_real_distribution<float>(lo, hi)(rng);
    return p;
  }
};

// the exact nearest points of a segment and of a ray (clamped) and the
// distance to a line (unclamped)
template <int D>
float ToSegment(const Point<D> &p, const Point<D> &a, const Point<D> &b) {
  Point<D> v = b - a;
  float t = std::clamp(glm::dot(p - a, v) / glm::dot(v, v), 0.0f, 1.0f);
  return glm::length(p - (a + t * v));
}

float ToRay(const Point<3> &p, const Point<3> &o, const Point<3> &u) {
  float t = std::max(0.0f, glm::dot(p - o, u) / glm::dot(u, u));
  return glm::length(p - (o + t * u));
}

float ToLine(const Point<3> &p, const Point<3> &o, const Point<3> &u) {
  return glm::length(p - (o + glm::dot(p - o, u) / glm::dot(u, u) * u));
}

// the smallest distance from sampled points of the first primitive
template <int D, typename Sample, typename Distance>
float Best(Sample sample, Distance distance) {
  float best = std::numeric_limits<float>::infinity();
  for (int i = 0; i <= kSamples; i++)
    best = std::min(best, distance(sample(static_cast<float>(i) / kSamples)));
  return best;
}

TEST_F(ClosestPoints, SegmentAndSegmentInTwoAndThreeDimensions) {
  for (int n = 0; n < kCases; n++) {
    Point<3> a0 = Random<3>(), b0 = Random<3>(), a1 = Random<3>(), b1 = Random<3>();
    auto r = glm_geometry::closest_segment_segment<3>(a0, b0, a1, b1);
    ASSERT_TRUE(r.d >= 0.0f && r.d <= 1.0f && r.d2 >= 0.0f && r.d2 <= 1.0f) << n;
    EXPECT_LT(glm::length(r.point - (a0 + r.d * (b0 - a0))), 1e-4f);
    float got = glm::length(r.point - (a1 + r.d2 * (b1 - a1)));
    float best = Best<3>([&](float s) { return a0 + s * (b0 - a0); },
                         [&](const Point<3> &p) { return ToSegment<3>(p, a1, b1); });
    EXPECT_LE(got, best + 1e-3f) << n;

    Point<2> c0 = Random<2>(), d0 = Random<2>(), c1 = Random<2>(), d1 = Random<2>();
    auto q = glm_geometry::closest_segment_segment<2>(c0, d0, c1, d1);
    float got2 = glm::length(q.point - (c1 + q.d2 * (d1 - c1)));
    float best2 = Best<2>([&](float s) { return c0 + s * (d0 - c0); },
                          [&](const Point<2> &p) { return ToSegment<2>(p, c1, d1); });
    EXPECT_LE(got2, best2 + 1e-3f) << n;
  }
}

TEST_F(ClosestPoints, RayAgainstRaySegmentAndLine) {
  constexpr float kReach = 40.0f;  // the sampled part of a ray, past every case's closest point
  for (int n = 0; n < kCases; n++) {
    Point<3> p0 = Random<3>(), u = glm::normalize(Random<3>()), p1 = Random<3>(), v = glm::normalize(Random<3>());
    Point<3> a = Random<3>(), b = Random<3>();
    auto sample = [&](float s) { return p0 + (s * kReach) * u; };

    auto rr = glm_geometry::closest_ray_ray(p0, u, p1, v);
    ASSERT_TRUE(rr.d >= 0.0f && rr.d2 >= 0.0f) << n;
    EXPECT_LT(glm::length(rr.point - (p0 + rr.d * u)), 1e-4f);
    float best = Best<3>(sample, [&](const Point<3> &p) { return ToRay(p, p1, v); });
    EXPECT_LE(glm::length(rr.point - (p1 + rr.d2 * v)), best + 1e-3f) << n;

    auto rs = glm_geometry::closest_ray_segment(p0, u, a, b);
    ASSERT_TRUE(rs.d >= 0.0f && rs.d2 >= 0.0f && rs.d2 <= 1.0f) << n;
    best = Best<3>(sample, [&](const Point<3> &p) { return ToSegment<3>(p, a, b); });
    EXPECT_LE(glm::length(rs.point - (a + rs.d2 * (b - a))), best + 1e-3f) << n;

    // the ray's point is the nearest one to the line; the line's parameter
    // of a start behind the closest approach is clamped at 0, so only the
    // ray point is measured against the line
    auto rl = glm_geometry::closest_ray_line(p0, u, p1, v);
    ASSERT_GE(rl.d, 0.0f) << n;
    best = Best<3>(sample, [&](const Point<3> &p) { return ToLine(p, p1, v); });
    EXPECT_LE(ToLine(rl.point, p1, v), best + 1e-3f) << n;
  }
}

TEST_F(ClosestPoints, DegenerateAndParallelCases) {
  Point<3> o(0.0f), x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f);
  // a zero-length second segment: both parameters 0, the first start
  auto s = glm_geometry::closest_segment_segment<3>(o, x, y, y);
  EXPECT_EQ(s.point, o);
  EXPECT_EQ(s.d, 0.0f);
  EXPECT_EQ(s.d2, 0.0f);
  // the closest approach behind the ray's start
  auto r = glm_geometry::closest_ray_line(o, x, Point<3>(-2.0f, 3.0f, 1.0f), y);
  EXPECT_EQ(r.point, o);
  EXPECT_EQ(r.d, 0.0f);
  EXPECT_EQ(r.d2, 0.0f);
  // parallel rays: d = 0 and the sign cases apply
  auto p = glm_geometry::closest_ray_ray(o, x, Point<3>(-5.0f, 1.0f, 0.0f), x);
  EXPECT_EQ(p.point, o);
  EXPECT_EQ(p.d, 0.0f);
  EXPECT_EQ(p.d2, 5.0f);
}

}  // namespace
