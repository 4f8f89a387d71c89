// The vector paths of the scalar families against GLM and the C library's
// float functions, bit for bit over fixed-seed random inputs: noise,
// colour spaces, fast approximations, easing (numbers only, in double),
// reductions, tolerance comparison, component tests, special functions and
// mirrored wrapping. The number paths are checked against Python's math
// module by number_paths.py.

#include <gtest/gtest.h>

#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/color_space.hpp>
#include <glm/gtc/epsilon.hpp>
#include <glm/gtc/noise.hpp>
#include <glm/gtx/closest_point.hpp>
#include <glm/gtx/color_encoding.hpp>
#include <glm/gtx/color_space.hpp>
#include <glm/gtx/color_space_YCoCg.hpp>
#include <glm/gtx/common.hpp>
#include <glm/gtx/component_wise.hpp>
#include <glm/gtx/easing.hpp>
#include <glm/gtx/extend.hpp>
#include <glm/gtx/fast_exponential.hpp>
#include <glm/gtx/fast_square_root.hpp>
#include <glm/gtx/fast_trigonometry.hpp>
#include <glm/gtx/functions.hpp>
#include <glm/gtx/gradient_paint.hpp>
#include <glm/gtx/wrap.hpp>

#include "GlmDifferential.hpp"

namespace {

using Vec2 = glm::vec<2, float, glm::defaultp>;
using Vec3 = glm::vec<3, float, glm::defaultp>;
using Vec4 = glm::vec<4, float, glm::defaultp>;

// Applies a scalar function to the N components one by one, for the C library functions that the
// special function test checks as vectors. The callback is a plain function pointer, so a lambda
// passed here must not capture anything.
template <int N>
glm::vec<N, float, glm::defaultp> Each(const glm::vec<N, float, glm::defaultp> &v, float (*f)(float)) {
  glm::vec<N, float, glm::defaultp> r;
  for (int i = 0; i < N; i++)
    r[i] = f(v[i]);
  return r;
}

// Each check takes the function's name, the result GLM gives and then the arguments that result
// was computed from. The two argument lists must stay in step, or the sides are compared on
// different inputs.
TEST_F(GlmDifferential, NoiseOnEveryVectorKind) {
  for (int round = 0; round < kRounds; round++) {
    Vec2 p2 = Vec<2>();
    Vec3 p3 = Vec<3>();
    Vec4 p4 = Vec<4>();
    // Whole periods of at least 1: a draw of 3.7 becomes 3. A draw below 1 would floor to 0, and
    // periodic noise takes its lattice coordinates modulo the period.
    Vec4 period = glm::floor(Vec<4>(1.0f, 8.0f));
    ExpectNumber("perlin", glm::perlin(p2), p2);
    ExpectNumber("perlin", glm::perlin(p3), p3);
    ExpectNumber("perlin", glm::perlin(p4), p4);
    ExpectNumber("perlin", glm::perlin(p3, Vec3(period)), p3, Vec3(period));
    ExpectNumber("perlin", glm::perlin(p4, period), p4, period);
    ExpectNumber("simplex", glm::simplex(p2), p2);
    ExpectNumber("simplex", glm::simplex(p3), p3);
    ExpectNumber("simplex", glm::simplex(p4), p4);
  }
}

TEST_F(GlmDifferential, ColourSpaces) {
  for (int round = 0; round < kRounds; round++) {
    // The range runs past both ends of 0 to 1, so out-of-range components are compared as well as
    // ordinary colours.
    Vec3 c = Vec<3>(-0.2f, 1.2f);
    Vec4 c4 = Vec<4>(-0.2f, 1.2f);
    float gamma = Float(1.0f, 3.0f), s = Float(0.0f, 1.0f);
    // Default and explicit gamma alternate between the sizes: here three components use the
    // default and four pass gamma, and the opposite conversion swaps them. Both call forms and
    // both sizes are thus reached in four checks.
    ExpectVec<3>("convertLinearToSRGB", glm::convertLinearToSRGB(c), c);
    ExpectVec<4>("convertLinearToSRGB", glm::convertLinearToSRGB(c4, gamma), c4, gamma);
    ExpectVec<3>("convertSRGBToLinear", glm::convertSRGBToLinear(c, gamma), c, gamma);
    ExpectVec<4>("convertSRGBToLinear", glm::convertSRGBToLinear(c4), c4);
    ExpectVec<3>("convertD65XYZToD50XYZ", glm::convertD65XYZToD50XYZ(c), c);
    ExpectVec<3>("convertD65XYZToLinearSRGB", glm::convertD65XYZToLinearSRGB(c), c);
    ExpectVec<3>("convertLinearSRGBToD50XYZ", glm::convertLinearSRGBToD50XYZ(c), c);
    ExpectVec<3>("convertLinearSRGBToD65XYZ", glm::convertLinearSRGBToD65XYZ(c), c);
    ExpectVec<3>("hsvColor", glm::hsvColor(c), c);
    // Hue is in degrees, with saturation and value from 0 to 1, so an HSV colour gets its own draw
    // instead of reusing c, whose range would give almost no hue.
    Vec3 hsv(Float(0.0f, 360.0f), Float(0.0f, 1.0f), Float(0.0f, 1.0f));
    ExpectVec<3>("rgbColor", glm::rgbColor(hsv), hsv);
    ExpectNumber("luminosity", glm::luminosity(c), c);
    // With the factor alone the result is a 4x4 matrix; the two calls after it pass a colour too
    // and get the adjusted colour back.
    ExpectMat<4, 4>("saturation", glm::saturation(s), s);
    ExpectVec<3>("saturation", glm::saturation(s, c), s, c);
    ExpectVec<4>("saturation", glm::saturation(s, c4), s, c4);
    // Both directions start from c rather than from each other's output, so an error in one cannot
    // be cancelled by its inverse.
    ExpectVec<3>("rgb2YCoCg", glm::rgb2YCoCg(c), c);
    ExpectVec<3>("rgb2YCoCgR", glm::rgb2YCoCgR(c), c);
    ExpectVec<3>("YCoCg2rgb", glm::YCoCg2rgb(c), c);
    ExpectVec<3>("YCoCgR2rgb", glm::YCoCgR2rgb(c), c);
  }
}

TEST_F(GlmDifferential, FastApproximationsOnVectors) {
  for (int round = 0; round < kRounds; round++) {
    // x and y stay within -1 to 1, the domain of arcsine and arccosine. pos starts at 0.01 because
    // logarithms and inverse square roots have no finite value at zero.
    Vec3 x = Vec<3>(-1.0f, 1.0f), y = Vec<3>(-1.0f, 1.0f), pos = Vec<3>(0.01f, 10.0f);
    // Twenty radians is a little over three full turns each way, so the functions that wrap their
    // angle have to remove several turns.
    Vec4 angle = Vec<4>(-20.0f, 20.0f);
    ExpectVec<3>("fastExp", glm::fastExp(x), x);
    ExpectVec<3>("fastExp2", glm::fastExp2(x), x);
    ExpectVec<3>("fastLog", glm::fastLog(pos), pos);
    ExpectVec<3>("fastLog2", glm::fastLog2(pos), pos);
    ExpectVec<3>("fastPow", glm::fastPow(pos, y), pos, y);
    ExpectVec<3>("fastInverseSqrt", glm::fastInverseSqrt(pos), pos);
    ExpectVec<3>("fastSqrt", glm::fastSqrt(pos), pos);
    ExpectNumber("fastLength", glm::fastLength(pos), pos);
    ExpectNumber("fastDistance", glm::fastDistance(x, y), x, y);
    ExpectVec<3>("fastNormalize", glm::fastNormalize(pos), pos);
    ExpectVec<3>("fastAsin", glm::fastAsin(x), x);
    ExpectVec<3>("fastAcos", glm::fastAcos(x), x);
    ExpectVec<3>("fastAtan", glm::fastAtan(x), x);
    ExpectVec<3>("fastAtan", glm::fastAtan(x, y), x, y);
    ExpectVec<4>("fastCos", glm::fastCos(angle), angle);
    ExpectVec<4>("fastSin", glm::fastSin(angle), angle);
    // Uses x and not angle: 1 radian is below a quarter turn, about 1.57, so the inputs keep clear
    // of the tangent's poles.
    ExpectVec<3>("fastTan", glm::fastTan(x), x);
    ExpectVec<4>("wrapAngle", glm::wrapAngle(angle), angle);
  }
}

// the back curves with their overshoot first, then the rest
const struct { const char *name; double (*f)(const double &); } kEasing[] = {
  {"backEaseIn", glm::backEaseIn<double>}, {"backEaseInOut", glm::backEaseInOut<double>},
  {"backEaseOut", glm::backEaseOut<double>}, {"bounceEaseIn", glm::bounceEaseIn<double>},
  {"bounceEaseInOut", glm::bounceEaseInOut<double>}, {"bounceEaseOut", glm::bounceEaseOut<double>},
  {"circularEaseIn", glm::circularEaseIn<double>}, {"circularEaseInOut", glm::circularEaseInOut<double>},
  {"circularEaseOut", glm::circularEaseOut<double>}, {"cubicEaseIn", glm::cubicEaseIn<double>},
  {"cubicEaseInOut", glm::cubicEaseInOut<double>}, {"cubicEaseOut", glm::cubicEaseOut<double>},
  {"elasticEaseIn", glm::elasticEaseIn<double>}, {"elasticEaseInOut", glm::elasticEaseInOut<double>},
  {"elasticEaseOut", glm::elasticEaseOut<double>}, {"exponentialEaseIn", glm::exponentialEaseIn<double>},
  {"exponentialEaseInOut", glm::exponentialEaseInOut<double>}, {"exponentialEaseOut", glm::exponentialEaseOut<double>},
  {"linearInterpolation", glm::linearInterpolation<double>}, {"quadraticEaseIn", glm::quadraticEaseIn<double>},
  {"quadraticEaseInOut", glm::quadraticEaseInOut<double>}, {"quadraticEaseOut", glm::quadraticEaseOut<double>},
  {"quarticEaseIn", glm::quarticEaseIn<double>}, {"quarticEaseInOut", glm::quarticEaseInOut<double>},
  {"quarticEaseOut", glm::quarticEaseOut<double>}, {"quinticEaseIn", glm::quinticEaseIn<double>},
  {"quinticEaseInOut", glm::quinticEaseInOut<double>}, {"quinticEaseOut", glm::quinticEaseOut<double>},
  {"sineEaseIn", glm::sineEaseIn<double>}, {"sineEaseInOut", glm::sineEaseInOut<double>},
  {"sineEaseOut", glm::sineEaseOut<double>},
};

TEST_F(GlmDifferential, EasingCurvesInsideTheirRange) {
  for (int round = 0; round < kRounds; round++) {
    // GLM's easing functions assert that their input lies between 0 and 1, so a wider range would
    // abort a debug build.
    double a = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    for (const auto &e : kEasing) {
      // The result count is asserted first, so a failed call ends the test with its Lua error
      // before result 1 is read.
      ASSERT_EQ(lua.Call(e.name, a), 1) << e.name << ": " << lua.error;
      EXPECT_TRUE(SameBits(lua.Number(1), e.f(a))) << e.name;
    }
    // The table's function pointers take one argument and cannot reach the overload with an
    // overshoot, so that form is called here by hand.
    double o = std::uniform_real_distribution<double>(0.0, 3.0)(rng);
    ASSERT_EQ(lua.Call("backEaseInOut", a, o), 1);
    EXPECT_TRUE(SameBits(lua.Number(1), glm::backEaseInOut(a, o)));
  }
}

TEST_F(GlmDifferential, ReductionsTolerancesAndComponentTests) {
  for (int round = 0; round < kRounds; round++) {
    // hi is v plus an offset that is not negative, so v to hi is a proper interval in each
    // component for the bounded tests below.
    Vec4 v = Vec<4>(), w = Near<4>(v), hi = v + Vec<4>(0.0f, 2.0f);
    Vec3 p = Vec<3>(), a = Vec<3>(), b = Vec<3>();
    float eps = Float(0.0f, 0.02f);
    ExpectNumber("compAdd", glm::compAdd(v), v);
    ExpectNumber("compMul", glm::compMul(v), v);
    ExpectNumber("compMax", glm::compMax(v), v);
    ExpectNumber("compMin", glm::compMin(v), v);
    ASSERT_EQ(lua.Call("epsilonEqual", v, w, eps), 1);
    EXPECT_EQ(Flags<4>(lua), glm::epsilonEqual(v, w, eps));
    // Called without a tolerance while GLM is given the float epsilon, which pins the default used
    // when the argument is left out.
    ASSERT_EQ(lua.Call("epsilonNotEqual", v, w), 1);
    EXPECT_EQ(Flags<4>(lua), glm::epsilonNotEqual(v, w, 1.1920929e-7f));
    // The closed and open tests differ only on a bound: for bounds 2 and 3, the value 2 passes the
    // closed test and fails the open one.
    ASSERT_EQ(lua.Call("closeBounded", w, v, hi), 1);
    EXPECT_EQ(Flags<4>(lua), glm::closeBounded(w, v, hi));
    ASSERT_EQ(lua.Call("openBounded", w, v, hi), 1);
    EXPECT_EQ(Flags<4>(lua), glm::openBounded(w, v, hi));
    // The C remainder keeps the sign of the dividend: fmod(-5.5, 2) is -1.5, where a floored
    // modulo would give 0.5.
    ExpectVec<4>("fmod", Vec4(std::fmod(v.x, w.x), std::fmod(v.y, w.y), std::fmod(v.z, w.z), std::fmod(v.w, w.w)), v, w);
    ExpectVec<4>("atan2", Vec4(std::atan2(v.x, w.x), std::atan2(v.y, w.y), std::atan2(v.z, w.z), std::atan2(v.w, w.w)), v, w);
    ExpectVec<3>("saturate", glm::clamp(p, 0.0f, 1.0f), p);
    // GLM stops at the ends, so a point whose projection falls before a gives a, and one past b
    // gives b.
    ExpectVec<3>("closestPointOnLine", glm::closestPointOnLine(p, a, b), p, a, b);
    ExpectVec<2>("closestPointOnLine", glm::closestPointOnLine(Vec2(p), Vec2(a), Vec2(b)), Vec2(p), Vec2(a), Vec2(b));
    ExpectVec<3>("extend", glm::extend(p, a, b), p, a, b);
    // The two wraps part in odd intervals: 1.25 gives 0.25 from mirrorClamp but 0.75 from
    // mirrorRepeat.
    ExpectVec<3>("mirrorClamp", glm::mirrorClamp(p), p);
    ExpectVec<3>("mirrorRepeat", glm::mirrorRepeat(p), p);
  }
}

TEST_F(GlmDifferential, SpecialFunctionsAndGradients) {
  for (int round = 0; round < kRounds; round++) {
    Vec4 x = Vec<4>(-5.0f, 5.0f);
    // The float parameter selects the float overload; the double one, rounded afterwards, could
    // differ in the last bit.
    ExpectVec<4>("erf", Each<4>(x, [](float c) { return std::erf(c); }), x);
    ExpectVec<4>("erfc", Each<4>(x, [](float c) { return std::erfc(c); }), x);
    // Negative inputs matter here: gamma of -0.5 is about -3.54, while lgamma gives the logarithm
    // of its absolute value, about 1.27.
    ExpectVec<4>("lgamma", Each<4>(x, [](float c) { return std::lgamma(c); }), x);
    ExpectVec<4>("tgamma", Each<4>(x, [](float c) { return std::tgamma(c); }), x);
    // s holds the standard deviations, which gauss divides by, so it starts at 0.5 rather than 0.
    Vec2 p = Vec<2>(), e = Vec<2>(), s = Vec<2>(0.5f, 3.0f), q = Vec<2>(), r = Vec<2>();
    ExpectNumber("gauss", glm::gauss(p, e, s), p, e, s);
    ExpectNumber("linearGradient", glm::linearGradient(p, q, r), p, q, r);
    float radius = Float(1.0f, 20.0f);
    // The arguments are centre, radius, focal point and position, so e, the mean in gauss above,
    // serves as the focal point here.
    ExpectNumber("radialGradient", glm::radialGradient(p, radius, e, r), p, radius, e, r);
  }
}

}  // namespace
