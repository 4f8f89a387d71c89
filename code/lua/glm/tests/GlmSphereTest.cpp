// The enclosing spheres over fixed-seed random point sets: the optimal
// sphere holds every point, and for up to a dozen points its radius is
// within a small relative tolerance of an exhaustive search over two- to
// four-point supports (computed in double precision); the four-point fit
// is equidistant from its points.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "geometry/lglm_spheres.hpp"

namespace {

using glm_geometry::Sphere;
using D3 = glm::dvec3;

struct Ref {
  D3 centre;
  double radius;
};

bool Holds(const Ref &s, const std::vector<D3> &points) {
  for (const D3 &p : points)
    if (glm::length(p - s.centre) > s.radius * (1.0 + 1e-9) + 1e-9)
      return false;
  return true;
}

// the smallest sphere through every support of two to four points that
// holds them all
double ExhaustiveRadius(const std::vector<D3> &p) {
  double best = std::numeric_limits<double>::infinity();
  auto consider = [&](const Ref &s) {
    if (std::isfinite(s.radius) && s.radius < best && Holds(s, p))
      best = s.radius;
  };
  const size_t n = p.size();
  for (size_t i = 0; i < n; i++)
    for (size_t j = i + 1; j < n; j++) {
      D3 c = (p[i] + p[j]) * 0.5;
      consider({c, glm::length(p[i] - c)});
      for (size_t k = j + 1; k < n; k++) {
        D3 ab = p[j] - p[i], ac = p[k] - p[i], m = glm::cross(ab, ac);
        double mm = glm::dot(m, m);
        if (mm > 1e-18) {
          D3 o = (glm::dot(ac, ac) * glm::cross(m, ab) + glm::dot(ab, ab) * glm::cross(ac, m)) / (2.0 * mm);
          consider({p[i] + o, glm::length(o)});
        }
        for (size_t l = k + 1; l < n; l++) {
          D3 ad = p[l] - p[i];
          glm::dmat3 a = glm::transpose(glm::dmat3(ab, ac, ad));
          if (std::fabs(glm::determinant(a)) < 1e-12)
            continue;
          D3 o = glm::inverse(a) * (0.5 * D3(glm::dot(ab, ab), glm::dot(ac, ac), glm::dot(ad, ad)));
          consider({p[i] + o, glm::length(o)});
        }
      }
    }
  return best;
}

class EnclosingSpheres : public ::testing::Test {
 protected:
  std::mt19937 rng{20270102};

  std::vector<glm::vec3> Points(size_t n) {
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    std::vector<glm::vec3> p(n);
    for (glm::vec3 &x : p)
      x = glm::vec3(u(rng), u(rng), u(rng));
    return p;
  }
};

TEST_F(EnclosingSpheres, OptimalSphereHoldsItsPointsAndMatchesTheExhaustiveSearch) {
  for (int n = 0; n < 400; n++) {
    size_t count = 2 + n % 11;  // 2 to 12 points
    std::vector<glm::vec3> p = Points(count);
    Sphere s = glm_geometry::sphere_optimal_enclosing(p.data(), p.size());
    std::vector<D3> dp(p.begin(), p.end());
    for (const glm::vec3 &x : p)
      ASSERT_LE(glm::length(x - s.centre), s.radius + 1e-4f) << n;
    double best = ExhaustiveRadius(dp);
    EXPECT_NEAR(s.radius, best, 1e-3 * best + 1e-5) << n << " with " << count << " points";
  }
}

TEST_F(EnclosingSpheres, LargeSetsAreHeldEvenWhenPointsRepeat) {
  for (int n = 0; n < 40; n++) {
    std::vector<glm::vec3> p = Points(200 + 40 * n);
    for (size_t i = 0; i < p.size(); i += 7)
      p[i] = p[0];  // repeated points
    Sphere s = glm_geometry::sphere_optimal_enclosing(p.data(), p.size());
    for (const glm::vec3 &x : p)
      ASSERT_LE(glm::length(x - s.centre), s.radius + 1e-4f) << n;
  }
}

TEST_F(EnclosingSpheres, FourPointFitIsEquidistant) {
  for (int n = 0; n < 2000; n++) {
    std::vector<glm::vec3> p = Points(4);
    float s, t, u;
    if (!glm_geometry::sphere_through4(p[1] - p[0], p[2] - p[0], p[3] - p[0], s, t, u))
      continue;
    glm::vec3 c = p[0] + s * (p[1] - p[0]) + t * (p[2] - p[0]) + u * (p[3] - p[0]);
    float r = glm::length(p[0] - c);
    if (r > 1e3f)
      continue;  // nearly coplanar: the centre runs far off and rounding grows with it
    for (int k = 1; k < 4; k++)
      EXPECT_NEAR(glm::length(p[k] - c), r, 1e-3f * (1.0f + r)) << n;
  }
}

}  // namespace
