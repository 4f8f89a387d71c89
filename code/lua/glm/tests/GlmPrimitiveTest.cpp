// The routines behind the box, line, ray and segment sub-tables over
// fixed-seed random cases: the point-box and 2D ray-segment closest points
// against dense sampling, a box through a matrix against its transformed
// corners, the slab tests against clipping by the six face planes, and the
// segment-triangle crossing against a zero closest distance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <glm/glm.hpp>

#include "geometry/lglm_box.hpp"
#include "geometry/lglm_closest.hpp"
#include "geometry/lglm_lines.hpp"
#include "geometry/lglm_transform.hpp"
#include "geometry/lglm_triangle.hpp"

namespace {

using namespace glm_geometry;

constexpr int kCases = 3000;
constexpr float kInf = std::numeric_limits<float>::infinity();

class PrimitiveRoutines : public ::testing::Test {
 protected:
  std::mt19937 rng{20270101};

  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

  template <int D>
  Vec<D> Random(float lo = -10.0f, float hi = 10.0f) {
    Vec<D> p;
    for (int i = 0; i < D; i++)
      p[i] = Uniform(lo, hi);
    return p;
  }

  Box<3> RandomBox() {
    Vec<3> a = Random<3>(), b = Random<3>();
    return {glm::min(a, b), glm::max(a, b)};
  }
};

// the interval of t where p + t dir lies behind all six face planes,
// within [lo, hi]; empty when lo > hi afterwards
void Clip(const Box<3> &box, const Line<3> &line, float &lo, float &hi) {
  for (int face = 0; face < 6; face++) {
    int axis = face / 2;
    glm::vec3 n(0.0f);
    n[axis] = face % 2 != 0 ? 1.0f : -1.0f;
    float offset = face % 2 != 0 ? box.max[axis] : -box.min[axis];
    float along = glm::dot(n, line.dir), height = glm::dot(n, line.p) - offset;
    if (along == 0.0f) {
      if (height > 0.0f)
        lo = kInf;
      continue;
    }
    float t = -height / along;
    if (along > 0.0f)
      hi = std::min(hi, t);
    else
      lo = std::max(lo, t);
  }
}

TEST_F(PrimitiveRoutines, PointBoxAgainstSampling) {
  constexpr int kGrid = 16;
  for (int n = 0; n < kCases; n++) {
    Box<3> box = RandomBox();
    glm::vec3 p = Random<3>(-15.0f, 15.0f);
    glm::vec3 q = box_closest_point<3>(box, p);
    ASSERT_TRUE(glm::all(glm::lessThanEqual(box.min, q)) && glm::all(glm::lessThanEqual(q, box.max))) << n;
    float best = kInf;
    for (int i = 0; i <= kGrid; i++)
      for (int j = 0; j <= kGrid; j++)
        for (int k = 0; k <= kGrid; k++) {
          glm::vec3 t(i, j, k);
          best = std::min(best, glm::length(p - (box.min + (box.max - box.min) * t / float(kGrid))));
        }
    EXPECT_LE(glm::length(p - q), best + 1e-4f) << n;
  }
}

TEST_F(PrimitiveRoutines, Segment2DRayAgainstSampling) {
  constexpr int kSamples = 400;
  for (int n = 0; n < kCases; n++) {
    glm::vec2 p = Random<2>(), dir = glm::normalize(Random<2>(-1.0f, 1.0f)), a = Random<2>(), b = Random<2>();
    Closest<2> r = closest_segment2d_ray(p, dir, a, b);
    ASSERT_TRUE(r.d >= 0.0f && r.d2 >= 0.0f && r.d2 <= 1.0f) << n;
    EXPECT_LT(glm::length(r.point - (p + r.d * dir)), 1e-4f) << n;
    float got = glm::length(r.point - (a + r.d2 * (b - a)));
    float best = kInf;
    for (int i = 0; i <= kSamples; i++) {
      glm::vec2 s = a + (b - a) * (float(i) / kSamples);
      best = std::min(best, glm::length(s - (p + std::max(0.0f, glm::dot(s - p, dir)) * dir)));
    }
    EXPECT_LE(got, best + 1e-3f) << n;
  }
}

TEST_F(PrimitiveRoutines, TransformedBoxHoldsTheTransformedCorners) {
  for (int n = 0; n < kCases; n++) {
    glm::mat4 m;
    for (int c = 0; c < 4; c++)
      m[c] = glm::vec4(Random<3>(-2.0f, 2.0f), c == 3 ? 1.0f : 0.0f);
    Box<3> box = RandomBox();
    const Affine shapes[] = {affine_of<4, 4>(m), affine_of<4, 3>(glm::mat4x3(m)), affine_of<3, 3>(glm::mat3(m)), affine_of<3, 4>(glm::mat3x4(m))};
    for (const Affine &a : shapes) {
      Box<3> out = aabb_transform(a, box);
      float slack = 1e-4f * (1.0f + glm::length(out.max - out.min));
      bool touchesmin[3] = {}, touchesmax[3] = {};
      for (int i = 0; i < 8; i++) {
        glm::vec3 c = a.point(box_corner<3>(box, i));
        ASSERT_TRUE(glm::all(glm::lessThanEqual(out.min - slack, c)) && glm::all(glm::lessThanEqual(c, out.max + slack))) << n;
        for (int k = 0; k < 3; k++) {
          touchesmin[k] |= c[k] <= out.min[k] + slack;
          touchesmax[k] |= c[k] >= out.max[k] - slack;
        }
      }
      // and it is the smallest such box: every face holds a corner
      for (int k = 0; k < 3; k++)
        EXPECT_TRUE(touchesmin[k] && touchesmax[k]) << n;
    }
  }
}

TEST_F(PrimitiveRoutines, SlabTestsAgreeWithClipping) {
  int hits = 0;
  for (int n = 0; n < kCases; n++) {
    Box<3> box = RandomBox();
    glm::vec3 p = Random<3>(-15.0f, 15.0f), dir = Random<3>(-1.0f, 1.0f);
    glm::vec3 unitdir = unit<3>(dir);
    float length = Uniform(0.0f, 30.0f);
    struct Form {
      Line<3> line;
      float near, far;
    } forms[] = {
      {{p, dir}, -kInf, kInf},       // a line: the direction as given
      {{p, unitdir}, 0.0f, kInf},    // a ray: unit direction, from 0
      {{p, unitdir}, 0.0f, length},  // a segment: lengths along it
    };
    for (const Form &f : forms) {
      float near = f.near, far = f.far, lo = f.near, hi = f.far;
      bool hit = slab_interval<3>(box, f.line, near, far);
      Clip(box, f.line, lo, hi);
      float scale = 1e-4f * (1.0f + std::fabs(lo) + std::fabs(hi));
      if (std::fabs(hi - lo) < scale)
        continue;  // grazing: rounding decides either way
      ASSERT_EQ(hit, lo <= hi) << n;
      if (hit) {
        hits++;
        EXPECT_NEAR(near, lo, scale) << n;
        EXPECT_NEAR(far, hi, scale) << n;
      }
    }
  }
  EXPECT_GT(hits, kCases / 10);  // the cases reach the box often enough to mean something
}

TEST_F(PrimitiveRoutines, SegmentTriangleCrossingMeansZeroDistance) {
  for (int n = 0; n < kCases; n++) {
    Triangle t{Random<3>(), Random<3>(), Random<3>()};
    glm::vec3 a = Random<3>(), b = Random<3>();
    float length = glm::length(b - a), u = 0.0f, v = 0.0f;
    float lambda = intersect_triangle_line(t, a, unit<3>(b - a), u, v);
    bool crosses = lambda >= 0.0f && lambda <= length;
    float mu, cu, cv;
    glm::vec3 q = closest_segment_triangle(t, a, b, cu, cv, mu);
    float gap = glm::length((a + mu * (b - a)) - q);
    if (crosses)
      EXPECT_LT(gap, 1e-3f) << n;
    else if (lambda != kInf && (lambda < -1e-3f || lambda > length + 1e-3f) && u > 1e-3f && v > 1e-3f && u + v < 1.0f - 1e-3f)
      EXPECT_GT(gap, 0.0f) << n;  // a crossing of the line outside the segment leaves a gap
  }
}

}  // namespace
