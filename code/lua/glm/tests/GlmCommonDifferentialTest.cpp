// The vector paths of the common functions against the C library's float
// functions and GLM, and the Euler matrices, extractions and cast
// quaternions against GLM, bit for bit over fixed-seed random inputs.
// Vector4 round departs from GLM (halfway cases to even): its case table
// holds it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>

#include "GlmDifferential.hpp"

namespace {

// Runs module functions through Lua on generated inputs and compares the results with values
// computed directly in C++. The fixture adds a generator of awkward floats and two helpers that
// build the expected vector one component at a time, so a scalar function is enough to check a
// vector path. Tables pair names with function pointers, and the tests walk them for kRounds
// rounds. A function that fits no table is checked by hand in the test bodies.
class GlmCommonDifferential : public GlmDifferential {
 protected:
  // a component from one of several classes: small, halfway, large, signed zero
  float Component() {
    switch (Int(0, 4)) {
      case 0: return Float();
      // An integer plus 0.5 is exact in this range, so the rounding functions meet true ties: 2.5
      // must give 2 from roundEven but 3 from std::round.
      case 1: return static_cast<float>(Int(-100, 100)) + 0.5f;
      // From 2^23 upwards a float has no fraction bits, so rounding must leave it unchanged.
      // Values past 2^31 also expose any vector path that rounds by way of a 32-bit integer.
      case 2: return Float(-1e10f, 1e10f);
      // The two zeros compare equal with ==, so only a comparison of bits notices a lost sign.
      case 3: return Int(0, 1) ? 0.0f : -0.0f;
      default: return Float(-1e-3f, 1e-3f);
    }
  }
  // Each component draws its own class, so one vector can hold a tie, a huge value and a negative
  // zero together. A vector path that picks one case for all its components would show up here.
  template <int N>
  glm::vec<N, float, glm::defaultp> Mixed() {
    glm::vec<N, float, glm::defaultp> v;
    for (int i = 0; i < N; i++)
      v[i] = Component();
    return v;
  }

  template <int N, typename F>
  void ExpectUnary(const char *name, F f) {
    glm::vec<N, float, glm::defaultp> x = Mixed<N>(), want;
    for (int i = 0; i < N; i++)
      want[i] = f(x[i]);
    ExpectVec<N>(name, want, x);
  }
  template <int N, typename F>
  void ExpectBinary(const char *name, F f) {
    glm::vec<N, float, glm::defaultp> x = Mixed<N>(), y = Mixed<N>(), want;
    for (int i = 0; i < N; i++)
      want[i] = f(x[i], y[i]);
    ExpectVec<N>(name, want, x, y);
  }
};

using Unary = float (*)(float);
using Binary = float (*)(float, float);

// The lambdas capture nothing and so convert to plain function pointers, and their float parameter
// selects the float overloads of the C library. The floatBits rows convert the integer to float
// because a vector component can hold nothing else: for -0.0 the signed row expects -2147483648
// and the unsigned one 2147483648.
const struct { const char *name; Unary f; } kUnary[] = {
  {"abs", [](float x) { return std::fabs(x); }},
  {"ceil", [](float x) { return std::ceil(x); }},
  {"floor", [](float x) { return std::floor(x); }},
  {"trunc", [](float x) { return std::trunc(x); }},
  {"nearbyint", [](float x) { return std::nearbyint(x); }},
  {"roundEven", [](float x) { return glm::roundEven(x); }},
  {"fract", [](float x) { return glm::fract(x); }},
  {"floatBitsToInt", [](float x) { return static_cast<float>(glm::floatBitsToInt(x)); }},
  {"floatBitsToUint", [](float x) { return static_cast<float>(glm::floatBitsToUint(x)); }},
};

// Mixed can supply a zero y, so division by zero is among the inputs of remainder and mod. These
// two differ in how they round the quotient: for 5 and 3, remainder rounds it to 2 and gives -1,
// while mod floors it to 1 and gives 2.
const struct { const char *name; Binary f; } kBinary[] = {
  {"fdim", [](float x, float y) { return std::fdim(x, y); }},
  {"hypot", [](float x, float y) { return std::hypot(x, y); }},
  {"nextafter", [](float x, float y) { return std::nextafter(x, y); }},
  {"remainder", [](float x, float y) { return std::remainder(x, y); }},
  {"copysign", [](float x, float y) { return std::copysign(x, y); }},
  {"step", [](float x, float y) { return glm::step(x, y); }},
  {"mod", [](float x, float y) { return glm::mod(x, y); }},
};

TEST_F(GlmCommonDifferential, ComponentwiseFunctionsOnEveryVectorKind) {
  for (int round = 0; round < kRounds; round++) {
    for (const auto &u : kUnary) {
      ExpectUnary<2>(u.name, u.f);
      ExpectUnary<3>(u.name, u.f);
      ExpectUnary<4>(u.name, u.f);
    }
    for (const auto &b : kBinary) {
      ExpectBinary<2>(b.name, b.f);
      ExpectBinary<3>(b.name, b.f);
      ExpectBinary<4>(b.name, b.f);
    }
    // Kept out of kUnary because that table also runs on vector4, where the module rounds ties
    // differently from std::round.
    ExpectUnary<3>("round", [](float x) { return std::round(x); });
    glm::vec3 e0 = Vec<3>(), e1 = Vec<3>(), x = Vec<3>();
    ExpectVec<3>("smoothstep", glm::smoothstep(e0, e1, x), e0, e1, x);
    // The exponents are fractional on purpose: the module receives n as drawn, so it has to
    // truncate towards zero as the cast below does, -2.7 becoming -2.
    glm::vec4 a = Vec<4>(), n = Vec<4>(-30.0f, 30.0f);
    glm::vec4 scaled;
    for (int i = 0; i < 4; i++)
      scaled[i] = std::ldexp(a[i], static_cast<int>(n[i]));
    ExpectVec<4>("ldexp", scaled, a, n);
  }
}

TEST_F(GlmCommonDifferential, SplittingFunctionsGiveBothResults) {
  for (int round = 0; round < kRounds; round++) {
    glm::vec4 x = Mixed<4>(), whole, fraction, mantissa, exponent;
    for (int i = 0; i < 4; i++) {
      // C returns the fraction and stores the whole part, but the module gives the whole part
      // first: -2.5 yields -2, then -0.5.
      fraction[i] = std::modf(x[i], &whole[i]);
      int e;
      mantissa[i] = std::frexp(x[i], &e);
      exponent[i] = static_cast<float>(e);
    }
    // The count is asserted because a failed Call returns -1 and empties the stack, leaving
    // nothing to read. The results must also be read before the next Call, which clears them.
    ASSERT_EQ(lua.Call("modf", x), 2);
    EXPECT_TRUE(SameBits<4>(lua.Vec<4>(1), whole) && SameBits<4>(lua.Vec<4>(2), fraction));
    ASSERT_EQ(lua.Call("frexp", x), 2);
    EXPECT_TRUE(SameBits<4>(lua.Vec<4>(1), mantissa) && SameBits<4>(lua.Vec<4>(2), exponent));
  }
}

using Matrix1 = glm::mat4 (*)(const float &);
using Matrix2 = glm::mat4 (*)(const float &, const float &);
using Matrix3 = glm::mat4 (*)(const float &, const float &, const float &);
using Extraction = void (*)(const glm::mat4 &, float &, float &, float &);

// The argument is both quoted and pasted: X gives "eulerAngleX", "quatEulerAngleX" and the
// function glm::eulerAngleX<float>.
#define SEQUENCE1(a) {"eulerAngle" #a, "quatEulerAngle" #a, glm::eulerAngle##a<float>}
#define SEQUENCE2(a) {"eulerAngle" #a, "quatEulerAngle" #a, glm::eulerAngle##a<float>}
// The flag ends up in the cast field and decides whether the quaternion is compared at all in this
// test.
#define SEQUENCE3(a, repeated) \
  {"eulerAngle" #a, "quatEulerAngle" #a, "extractEulerAngle" #a, glm::eulerAngle##a<float>, glm::extractEulerAngle##a<float>, repeated}

const struct { const char *name, *quat; Matrix1 f; } kSingle[] = {SEQUENCE1(X), SEQUENCE1(Y), SEQUENCE1(Z)};
const struct { const char *name, *quat; Matrix2 f; } kPairs[] = {
  SEQUENCE2(XY), SEQUENCE2(XZ), SEQUENCE2(YX), SEQUENCE2(YZ), SEQUENCE2(ZX), SEQUENCE2(ZY),
};
// the sequences with a repeated axis cast their matrix; the others have
// their closed formula, checked against the matrices by the properties
const struct { const char *name, *quat, *extractname; Matrix3 f; Extraction extract; bool cast; } kTriples[] = {
  SEQUENCE3(XYX, true), SEQUENCE3(XZX, true), SEQUENCE3(YXY, true),
  SEQUENCE3(YZY, true), SEQUENCE3(ZXZ, true), SEQUENCE3(ZYZ, true),
  SEQUENCE3(XYZ, false), SEQUENCE3(XZY, false), SEQUENCE3(YXZ, false),
  SEQUENCE3(YZX, false), SEQUENCE3(ZXY, false), SEQUENCE3(ZYX, false),
};

TEST_F(GlmCommonDifferential, EulerMatricesExtractionsAndCastQuaternions) {
  for (int round = 0; round < kRounds; round++) {
    float t1 = Float(-3.0f, 3.0f), t2 = Float(-3.0f, 3.0f), t3 = Float(-3.0f, 3.0f);
    for (const auto &s : kSingle) {
      ExpectMat<4, 4>(s.name, s.f(t1), t1);
      // The expected quaternion is cast from the rotation block of GLM's own matrix, so the module
      // must follow the same route for the last bits to agree.
      ExpectQuat(s.quat, glm::quat_cast(glm::mat3(s.f(t1))), t1);
    }
    for (const auto &s : kPairs) {
      ExpectMat<4, 4>(s.name, s.f(t1, t2), t1, t2);
      ExpectQuat(s.quat, glm::quat_cast(glm::mat3(s.f(t1, t2))), t1, t2);
    }
    for (const auto &s : kTriples) {
      glm::mat4 m = s.f(t1, t2, t3);
      ExpectMat<4, 4>(s.name, m, t1, t2, t3);
      if (s.cast)
        ExpectQuat(s.quat, glm::quat_cast(glm::mat3(m)), t1, t2, t3);
      // The block is an arbitrary matrix, not a rotation. That suffices because both sides
      // evaluate the same formulas, and the angles need no meaning. GLM extracts from a mat4, so
      // the block is widened with identity entries, while the module is given the 3x3 part.
      glm::mat4 block(glm::mat3(Mat<3, 3>()));
      float want[3];
      s.extract(block, want[0], want[1], want[2]);
      ASSERT_EQ(lua.Call(s.extractname, glm::mat3(block)), 3) << lua.error;
      // Lua holds the angles as doubles; widening a float is exact, so the cast back recovers the
      // value for the bit comparison.
      for (int k = 0; k < 3; k++)
        EXPECT_TRUE(SameBits(static_cast<float>(lua.Number(k + 1)), want[k])) << s.extractname;
    }
    // The second argument is an angular velocity in GLM, not another angle; t2 merely supplies a
    // number.
    ExpectMat<4, 4>("derivedEulerAngleY", glm::derivedEulerAngleY(t1, t2), t1, t2);
    glm::vec3 angles(t1, t2, t3);
    ExpectMat<3, 3>("orientate3", glm::orientate3(angles), angles);
    ExpectMat<4, 4>("orientate4", glm::orientate4(angles), angles);
    ExpectMat<2, 2>("orientate2", glm::orientate2(t1), t1);
  }
}

}  // namespace
