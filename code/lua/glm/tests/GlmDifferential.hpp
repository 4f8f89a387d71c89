// The fixture of the differential tests: fixed-seed random GLM values and
// expectations that a module function's result has exactly the bits of a
// direct GLM (or C library) result.

#ifndef glm_tests_GlmDifferential_hpp
#define glm_tests_GlmDifferential_hpp

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "GlmCaller.hpp"


// Draws random inputs from one generator and checks module calls against GLM values. gtest builds
// a fresh fixture for each test, so each one starts from the same seed with its own Lua caller;
// within a test the draws are sequential, and adding, removing or reordering one changes the
// inputs after it. The Expect helpers share a path: call the named function, check the result
// count, then read the results by index from 1 and compare bits.
constexpr int kRounds = 2000;

class GlmDifferential : public ::testing::Test {
 protected:
  std::mt19937 rng{20261231};
  GlmCaller lua;

  float Float(float lo = -10.0f, float hi = 10.0f) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
  }
  template <int N>
  glm::vec<N, float, glm::defaultp> Vec(float lo = -10.0f, float hi = 10.0f) {
    glm::vec<N, float, glm::defaultp> v;
    for (int i = 0; i < N; i++)
      v[i] = Float(lo, hi);
    return v;
  }
  template <int C, int R>
  vecglm::Mat<C, R> Mat() {
    vecglm::Mat<C, R> m;
    for (int c = 0; c < C; c++)
      m[c] = Vec<R>();
    return m;
  }
  glm::quat UnitQuat() {
    glm::vec4 v = Vec<4>(-1.0f, 1.0f);
    return glm::normalize(glm::quat(v.w, v.x, v.y, v.z));
  }
  // a copy of 'v' with some components moved a few ULPs or a small step
  template <int N>
  glm::vec<N, float, glm::defaultp> Near(glm::vec<N, float, glm::defaultp> v) {
    // Each component picks one of four equally likely cases, so 5 can come back as 5, as the next
    // float above it, as a value within 0.01 of it, or as -5. The parameter is a copy, which
    // leaves the caller's vector as it was.
    for (int i = 0; i < N; i++) {
      switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0: break;
        case 1: v[i] = std::nextafter(v[i], 100.0f); break;
        case 2: v[i] += Float(-0.01f, 0.01f); break;
        default: v[i] = -v[i]; break;
      }
    }
    return v;
  }
  std::uint64_t Bits64() { return std::uniform_int_distribution<std::uint64_t>()(rng); }
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  // glm.<name>(args...) gives one result with the bits of 'want'
  template <typename T, typename... A>
  void ExpectBits(const char *name, T want, const A &...args) {
    // A failed ASSERT leaves this helper but not the test, whose loop goes on with its next check.
    ASSERT_EQ(lua.Call(name, args...), 1) << name << ": " << lua.error;
    EXPECT_EQ(static_cast<std::uint64_t>(lua.Integer(1)), static_cast<std::uint64_t>(want)) << name;
  }
  template <typename... A>
  void ExpectNumber(const char *name, float want, const A &...args) {
    ASSERT_EQ(lua.Call(name, args...), 1) << name << ": " << lua.error;
    // The comparison is made at float precision: a double result that rounds to the wanted float
    // passes.
    EXPECT_TRUE(SameBits(static_cast<float>(lua.Number(1)), want)) << name;
  }
  template <int N, typename... A>
  void ExpectVec(const char *name, const glm::vec<N, float, glm::defaultp> &want, const A &...args) {
    ASSERT_EQ(lua.Call(name, args...), 1) << name << ": " << lua.error;
    EXPECT_TRUE(SameBits<N>(lua.Vec<N>(1), want)) << name;
  }
  template <typename... A>
  void ExpectQuat(const char *name, const glm::quat &want, const A &...args) {
    ASSERT_EQ(lua.Call(name, args...), 1) << name << ": " << lua.error;
    EXPECT_TRUE(SameBits(lua.Quat(1), want)) << name;
  }
  template <int C, int R, typename... A>
  void ExpectMat(const char *name, const vecglm::Mat<C, R> &want, const A &...args) {
    ASSERT_EQ(lua.Call(name, args...), 1) << name << ": " << lua.error;
    vecglm::Mat<C, R> got;
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // argument.
    ASSERT_TRUE((lua.Mat<C, R>(1, got))) << name;
    EXPECT_TRUE((SameBits<C, R>(got, want))) << name;
  }
  // a function with two square results
  template <int N, typename F>
  void ExpectPair(const char *name, const vecglm::Mat<N, N> &m, F glmfunction) {
    vecglm::Mat<N, N> first, second, gotfirst, gotsecond;
    glmfunction(m, first, second);
    ASSERT_EQ(lua.Call(name, m), 2) << name << ": " << lua.error;
    ASSERT_TRUE((lua.Mat<N, N>(1, gotfirst) && lua.Mat<N, N>(2, gotsecond))) << name;
    EXPECT_TRUE((SameBits<N, N>(gotfirst, first) && SameBits<N, N>(gotsecond, second))) << name;
  }
};

// Reads the first result as a float vector and takes a nonzero component as true. It has to run
// straight after the comparison call whose result it reads.
template <int N>
glm::vec<N, bool, glm::defaultp> Flags(GlmCaller &lua) {
  glm::vec<N, float, glm::defaultp> v = lua.Vec<N>(1);
  glm::vec<N, bool, glm::defaultp> b;
  for (int i = 0; i < N; i++)
    b[i] = v[i] != 0.0f;
  return b;
}

#endif
