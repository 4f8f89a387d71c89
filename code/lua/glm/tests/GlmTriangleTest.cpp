// The triangle routines against dense sampling over fixed-seed random
// cases: the closest points of a point, a line and a segment lie on the
// triangle with matching weights and are never farther than the best
// sample by more than a small tolerance; a line hit agrees with a zero
// closest distance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <glm/glm.hpp>

#include "geometry/lglm_enclose.hpp"
#include "geometry/lglm_triangle.hpp"

namespace {

using glm_geometry::Triangle;

constexpr int kCases = 2000;
constexpr int kGrid = 60;  // samples per triangle side

class TriangleRoutines : public ::testing::Test {
 protected:
  std::mt19937 rng{20261231};

  glm::vec3 Random(float lo = -10.0f, float hi = 10.0f) {
    std::uniform_real_distribution<float> d(lo, hi);
    return glm::vec3(d(rng), d(rng), d(rng));
  }

  // the smallest distance from a grid of triangle points to 'distance'
  template <typename Distance>
  static float Best(const Triangle &t, Distance distance) {
    float best = std::numeric_limits<float>::infinity();
    for (int i = 0; i <= kGrid; i++)
      for (int j = 0; i + j <= kGrid; j++) {
        float u = static_cast<float>(i) / kGrid, v = static_cast<float>(j) / kGrid;
        best = std::min(best, distance(t.a + u * (t.b - t.a) + v * (t.c - t.a)));
      }
    return best;
  }

  static bool OnTriangle(const Triangle &t, const glm::vec3 &p, float u, float v) {
    float scale = 1.0f + glm::length(t.b - t.a) + glm::length(t.c - t.a);
    return u >= -1e-4f && v >= -1e-4f && u + v <= 1.0f + 1e-4f &&
           glm::length(p - (t.a + u * (t.b - t.a) + v * (t.c - t.a))) < 1e-4f * scale;
  }
};

float ToSegment(const glm::vec3 &p, const glm::vec3 &a, const glm::vec3 &b) {
  glm::vec3 v = b - a;
  float t = std::clamp(glm::dot(p - a, v) / glm::dot(v, v), 0.0f, 1.0f);
  return glm::length(p - (a + t * v));
}

float ToLine(const glm::vec3 &p, const glm::vec3 &o, const glm::vec3 &u) {
  return glm::length(p - (o + glm::dot(p - o, u) * u));
}

TEST_F(TriangleRoutines, PointLineAndSegmentAgainstSampling) {
  int hits = 0;
  for (int n = 0; n < kCases; n++) {
    Triangle t{Random(), Random(), Random()};
    glm::vec3 x = Random(), p = Random(), dir = glm::normalize(Random()), a = Random(), b = Random();
    float tolerance = 2e-3f * (1.0f + glm::length(t.b - t.a) + glm::length(t.c - t.a));

    float wa, wb, wc;
    glm::vec3 q = glm_geometry::closest_point_triangle(t, x, wa, wb, wc);
    EXPECT_NEAR(wa + wb + wc, 1.0f, 1e-4f);
    EXPECT_TRUE(OnTriangle(t, q, wb, wc)) << n;
    EXPECT_LE(glm::length(x - q), Best(t, [&](const glm::vec3 &s) { return glm::length(x - s); }) + tolerance) << n;

    // a line through the triangle hits it on the triangle; one that misses
    // is nearest on an edge. The line starts far behind the triangle: the
    // routine clamps a parameter of an endpoint projection at 0, as the
    // line's own point projection does
    p = (t.a + t.b + t.c) / 3.0f + Random(-3.0f, 3.0f) - 100.0f * dir;
    float u = 0.0f, v = 0.0f;
    float lambda = glm_geometry::intersect_triangle_line(t, p, dir, u, v);
    if (std::isfinite(lambda)) {
      hits++;
      EXPECT_TRUE(OnTriangle(t, p + lambda * dir, u, v)) << n;
    }
    else {
      float best = Best(t, [&](const glm::vec3 &s) { return ToLine(s, p, dir); });
      float lu, lv, ll;
      glm::vec3 e = glm_geometry::closest_line_triangle(t, p, dir, lu, lv, ll);
      EXPECT_TRUE(OnTriangle(t, e, lu, lv)) << n;
      EXPECT_LE(ToLine(e, p, dir), best + tolerance) << n;
    }

    float su, sv, mu;
    glm::vec3 s = glm_geometry::closest_segment_triangle(t, a, b, su, sv, mu);
    ASSERT_TRUE(mu >= 0.0f && mu <= 1.0f) << n;
    EXPECT_TRUE(OnTriangle(t, s, su, sv)) << n;
    float got = glm::length(((1.0f - mu) * a + mu * b) - s);
    EXPECT_LE(got, Best(t, [&](const glm::vec3 &w) { return ToSegment(w, a, b); }) + tolerance) << n;
  }
  EXPECT_GT(hits, 50);  // the sample holds lines through the triangle
}

TEST_F(TriangleRoutines, IntersectionEdges) {
  Triangle t{glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f)};
  float u, v;
  // parallel to the plane, just outside an edge, behind the start
  EXPECT_TRUE(std::isinf(glm_geometry::intersect_triangle_line(t, glm::vec3(0.2f, 0.2f, 1.0f), glm::vec3(1.0f, 0.0f, 0.0f), u, v)));
  EXPECT_TRUE(std::isinf(glm_geometry::intersect_triangle_line(t, glm::vec3(-1e-3f, 0.5f, -1.0f), glm::vec3(0.0f, 0.0f, 1.0f), u, v)));
  EXPECT_FLOAT_EQ(glm_geometry::intersect_triangle_line(t, glm::vec3(0.25f, 0.25f, 2.0f), glm::vec3(0.0f, 0.0f, 1.0f), u, v), -2.0f);
  EXPECT_FLOAT_EQ(u, 0.25f);
  EXPECT_FLOAT_EQ(v, 0.25f);
  // a segment longer than 1 piercing beyond 1 from its start
  float mu;
  glm::vec3 p = glm_geometry::closest_segment_triangle(t, glm::vec3(0.25f, 0.25f, -3.0f), glm::vec3(0.25f, 0.25f, 1.0f), u, v, mu);
  EXPECT_FLOAT_EQ(mu, 0.75f);
  EXPECT_LT(glm::length(p - glm::vec3(0.25f, 0.25f, 0.0f)), 1e-6f);
  // beyond edge ac and edge bc
  float wa, wb, wc;
  glm_geometry::closest_point_triangle(t, glm::vec3(-1.0f, 0.5f, 0.0f), wa, wb, wc);
  EXPECT_EQ(wb, 0.0f);
  EXPECT_FLOAT_EQ(wc, 0.5f);
  glm_geometry::closest_point_triangle(t, glm::vec3(1.0f, 1.0f, 0.0f), wa, wb, wc);
  EXPECT_EQ(wa, 0.0f);
  EXPECT_FLOAT_EQ(wb, 0.5f);
}

}  // namespace

namespace {

using glm_geometry::Ball;

class Enclosing : public TriangleRoutines {};

// inside within float rounding of the radius
template <int D>
bool Inside(const Ball<D> &b, const glm::vec<D, float, glm::defaultp> &p) {
  return glm::length(p - b.centre) <= b.radius * (1.0f + 1e-5f) + 1e-6f;
}

TEST_F(Enclosing, EveryEnclosingStepLeavesWhatItEnclosesInside) {
  for (int n = 0; n < kCases; n++) {
    glm_geometry::Sphere s{Random(), std::uniform_real_distribution<float>(0.0f, 3.0f)(rng)};
    glm_geometry::Sphere before = s;
    glm::vec3 x = Random();
    glm_geometry::enclose_point<3>(s, x, 1.1920929e-07f);
    EXPECT_TRUE(Inside<3>(s, x)) << n;
    EXPECT_GE(s.radius, before.radius);

    glm::vec3 lo = Random(), hi = lo + glm::abs(Random(0.0f, 5.0f));
    glm_geometry::Sphere sb = glm_geometry::enclose_box<3>(before, {lo, hi});
    for (int i = 0; i < 8; i++)
      EXPECT_TRUE(Inside<3>(sb, glm::vec3(i & 4 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 1 ? hi.z : lo.z))) << n;

    Triangle t{Random(), Random(), Random()};
    glm_geometry::Sphere st = glm_geometry::enclose_triangle(before, t);
    EXPECT_TRUE(Inside<3>(st, t.a) && Inside<3>(st, t.b) && Inside<3>(st, t.c)) << n;

    glm_geometry::Circle c{glm::vec2(Random()), 1.0f};
    glm::vec2 clo(Random()), chi = clo + glm::vec2(2.0f, 3.0f);
    glm_geometry::Circle cb = glm_geometry::enclose_box<2>(c, {clo, chi});
    EXPECT_TRUE(Inside<2>(cb, clo) && Inside<2>(cb, chi) && Inside<2>(cb, glm::vec2(clo.x, chi.y)) && Inside<2>(cb, glm::vec2(chi.x, clo.y))) << n;
  }
}

TEST_F(Enclosing, APointOnTheCentreNeverGivesNaN) {
  // only the slack counts the centre as outside a ball of radius 0
  glm_geometry::Sphere s{glm::vec3(1.0f, 2.0f, 3.0f), 0.0f};
  glm_geometry::enclose_point<3>(s, glm::vec3(1.0f, 2.0f, 3.0f), 1.1920929e-07f);
  EXPECT_EQ(s.centre, glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(s.radius, 1.1920929e-07f);
  glm_geometry::Circle c{glm::vec2(0.0f), 0.0f};
  glm_geometry::enclose_point<2>(c, glm::vec2(0.0f), 1.1920929e-07f);
  EXPECT_FALSE(std::isnan(c.centre.x) || std::isnan(c.radius));
  // a point already inside leaves the ball as it was
  glm_geometry::Sphere inside{glm::vec3(0.0f), 2.0f};
  glm_geometry::enclose_point<3>(inside, glm::vec3(1.0f, 0.0f, 0.0f), 1.1920929e-07f);
  EXPECT_EQ(inside.radius, 2.0f);
}

}  // namespace
