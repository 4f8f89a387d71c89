// The functions that compute GLM's own results, called through the Lua
// module and compared bit for bit with direct GLM calls over fixed-seed
// random inputs. Inputs where the module departs from GLM (shift and count
// edges, 2x2 and 4x4 adjugates, NaN packing) are left out: the case tables
// hold those.

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <random>

#include <glm/glm.hpp>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_projection.hpp>
#include <glm/ext/matrix_relational.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/ext/quaternion_exponential.hpp>
#include <glm/ext/quaternion_relational.hpp>
#include <glm/ext/scalar_relational.hpp>
#include <glm/ext/vector_relational.hpp>
#include <glm/gtc/bitfield.hpp>
#include <glm/gtc/packing.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/reciprocal.hpp>
#include <glm/gtx/bit.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <glm/gtx/matrix_factorisation.hpp>
#include <glm/gtx/matrix_operation.hpp>
#include <glm/geometric.hpp>
#include <glm/gtx/quaternion.hpp>
#include <glm/packing.hpp>

#include "GlmDifferential.hpp"

namespace {

// Computes expected values with direct GLM calls and passes the same inputs to the module, through
// the fixture's helpers or, where a result fits none of them, through a direct call whose results
// are read at once. Since bits are compared, both sides must get identical inputs and the expected
// expression must round as the module does; whether an input is geometrically meaningful matters
// less. This template serves vectors of two to four components, where the type of the third
// argument sets the tolerance: a float is an absolute difference, an int a number of ULPs, a
// vector one difference per component.
template <int N>
void ExpectVectorComparisons(GlmCaller &lua,
                             const glm::vec<N, float, glm::defaultp> &x,
                             const glm::vec<N, float, glm::defaultp> &y, float eps, int ulps,
                             const glm::vec<N, float, glm::defaultp> &each) {
  ASSERT_EQ(lua.Call("equal", x, y), 1);
  EXPECT_EQ(Flags<N>(lua), glm::equal(x, y));
  ASSERT_EQ(lua.Call("equal", x, y, eps), 1);
  EXPECT_EQ(Flags<N>(lua), glm::equal(x, y, eps));
  ASSERT_EQ(lua.Call("equal", x, y, ulps), 1);
  EXPECT_EQ(Flags<N>(lua), glm::equal(x, y, ulps));
  ASSERT_EQ(lua.Call("notEqual", x, y, each), 1);
  EXPECT_EQ(Flags<N>(lua), glm::notEqual(x, y, each));
  // The all and any forms give a single boolean, so the expected value folds GLM's per-component
  // flags.
  ASSERT_EQ(lua.Call("allEqual", x, y, ulps), 1);
  EXPECT_EQ(lua.Boolean(1), glm::all(glm::equal(x, y, ulps)));
  ASSERT_EQ(lua.Call("anyNotEqual", x, y, eps), 1);
  EXPECT_EQ(lua.Boolean(1), glm::any(glm::notEqual(x, y, eps)));
}

TEST_F(GlmDifferential, RelationalFunctionsUnderEveryToleranceReading) {
  for (int round = 0; round < kRounds; round++) {
    // The tolerances straddle the changes that Near makes, so both answers occur: a step of 0.008
    // is within an eps of 0.015 but not of 0.005, and a component one ULP away is equal for ulps 1
    // and unequal for ulps 0.
    float eps = Float(0.0f, 0.02f);
    int ulps = Int(0, 4);
    glm::vec4 x4 = Vec<4>();
    glm::vec4 y4 = Near<4>(x4);
    ExpectVectorComparisons<4>(lua, x4, y4, eps, ulps, Vec<4>(0.0f, 0.02f));
    glm::vec3 x3 = Vec<3>();
    ExpectVectorComparisons<3>(lua, x3, Near<3>(x3), eps, ulps, Vec<3>(0.0f, 0.02f));
    glm::vec2 x2 = Vec<2>();
    ExpectVectorComparisons<2>(lua, x2, Near<2>(x2), eps, ulps, Vec<2>(0.0f, 0.02f));

    // The quaternion constructor takes w first. Building from x4 and y4 keeps the two quaternions
    // as close as the vectors were.
    glm::quat p(x4.w, x4.x, x4.y, x4.z), q(y4.w, y4.x, y4.y, y4.z);
    ASSERT_EQ(lua.Call("equal", p, q), 1);
    EXPECT_EQ(Flags<4>(lua), glm::equal(p, q));
    ASSERT_EQ(lua.Call("notEqual", p, q, eps), 1);
    EXPECT_EQ(Flags<4>(lua), glm::notEqual(p, q, eps));

    glm::mat3 a = Mat<3, 3>(), b = a;
    // The source is column 0 whichever index is drawn. Index 0 leaves that column near its
    // original, while 1 or 2 overwrites that column with a near copy of column 0, usually far from
    // what it held. The other two columns stay equal.
    b[Int(0, 2)] = Near<3>(b[0]);
    ASSERT_EQ(lua.Call("equal", a, b, eps), 1);
    // Matrix comparisons give one flag per column, hence three flags for a mat3.
    EXPECT_EQ(Flags<3>(lua), glm::equal(a, b, eps));
    ASSERT_EQ(lua.Call("equal", a, b, ulps), 1);
    EXPECT_EQ(Flags<3>(lua), glm::equal(a, b, ulps));
    ASSERT_EQ(lua.Call("notEqual", a, b), 1);
    EXPECT_EQ(Flags<3>(lua), glm::notEqual(a, b));

    // One double step is too small for a float to hold: narrowed to float, d and e would be the
    // same number, and the ULP comparison with ulps 0 would then answer true instead of false.
    double d = Float(), e = std::nextafter(d, 0.0);
    ASSERT_EQ(lua.Call("equal", d, e, static_cast<double>(eps)), 1);
    EXPECT_EQ(lua.Boolean(1), glm::equal(d, e, static_cast<double>(eps)));
    ASSERT_EQ(lua.Call("allEqual", d, e, ulps), 1);
    EXPECT_EQ(lua.Boolean(1), glm::equal(d, e, ulps));
  }
}

// number-form bit functions with offsets, counts and shifts inside GLM's range
TEST_F(GlmDifferential, BitFunctionsAwayFromTheShiftAndCountEdges) {
  using glm::uint64;
  // Lua integers are signed, so a value with the top bit set goes in as a negative number with the
  // same 64 bits. ExpectBits casts the result back to unsigned before comparing.
  auto integer = [](uint64 x) { return static_cast<lua_Integer>(x); };
  for (int round = 0; round < kRounds; round++) {
    uint64 v = Bits64(), w = Bits64();
    // Offset plus count is at most 30, well inside 64 bits: offset 4 and count 8 name bits 4 to
    // 11. Shift leaves out 0 and 64 because a rotation also shifts by 64 minus the amount, and
    // shifting a 64-bit value by 64 is undefined in C++.
    int offset = Int(0, 15), count = Int(0, 15), shift = Int(1, 63);
    ExpectBits("bitCount", glm::bitCount(v), integer(v));
    ExpectBits("bitfieldReverse", glm::bitfieldReverse(v), integer(v));
    // Setting bit 40 guarantees a lowest set bit; a draw of 0 would give 40.
    ExpectBits("findLSB", glm::findLSB(v | uint64{1} << 40), integer(v | uint64{1} << 40));
    // The right shift clears the sign bit and the final 1 rules out zero, so a highest set bit
    // exists: a draw of 0 becomes 1, whose highest bit is bit 0.
    ExpectBits("findMSB", glm::findMSB(v >> 1 | 1), integer(v >> 1 | 1));
    // The result has the lowest shift bits set, for example 7 for a shift of 3.
    ExpectBits("mask", glm::mask(static_cast<uint64>(shift)), integer(shift));
    ExpectBits("bitfieldExtract", glm::bitfieldExtract(v, offset, count), integer(v), offset, count);
    ExpectBits("bitfieldInsert", glm::bitfieldInsert(v, w, offset, count), integer(v), integer(w), offset, count);
    ExpectBits("bitfieldFillOne", glm::bitfieldFillOne(v, offset, count), integer(v), offset, count);
    ExpectBits("bitfieldFillZero", glm::bitfieldFillZero(v, offset, count), integer(v), offset, count);
    ExpectBits("bitfieldRotateLeft", glm::bitfieldRotateLeft(v, shift), integer(v), shift);
    ExpectBits("bitfieldRotateRight", glm::bitfieldRotateRight(v, shift), integer(v), shift);
    // Shifting right by one keeps the value nonnegative after the cast to a signed type.
    ExpectBits("highestBitValue", glm::highestBitValue(static_cast<glm::int64>(v >> 1)), integer(v >> 1));
    ExpectBits("lowestBitValue", glm::lowestBitValue(static_cast<glm::int64>(v)), integer(v));
    // The casts choose GLM's 32-bit overload and keep the low halves; the masks cut the Lua
    // arguments to the same bits. The first value takes the even result bits and the second the
    // odd ones, so 3 and 0 give 5.
    ExpectBits("bitfieldInterleave", glm::bitfieldInterleave(static_cast<glm::uint32>(v), static_cast<glm::uint32>(w)),
               integer(v & 0xffffffffu), integer(w & 0xffffffffu));
    // Four 16-bit values take every fourth bit each, so four ones give 15. The last two come from
    // the top of v and w, apart from the low bits used for the first two.
    ExpectBits("bitfieldInterleave",
               glm::bitfieldInterleave(static_cast<glm::uint16>(v), static_cast<glm::uint16>(w),
                                       static_cast<glm::uint16>(v >> 48), static_cast<glm::uint16>(w >> 48)),
               integer(v & 0xffffu), integer(w & 0xffffu), integer(v >> 48), integer(w >> 48));
    // The shifts leave 24 and 20 bits, which a float holds exactly, so the conversion back to
    // integers for the expected counts loses nothing.
    glm::vec3 f(static_cast<float>(v >> 40), static_cast<float>(w >> 44), static_cast<float>(offset));
    ASSERT_EQ(lua.Call("bitCount", f), 1);
    EXPECT_TRUE(SameBits<3>(lua.Vec<3>(1), glm::vec3(glm::bitCount(glm::u64vec3(f)))));
  }
}

TEST_F(GlmDifferential, PackingBuiltInsInRange) {
  for (int round = 0; round < kRounds; round++) {
    // The unorm and snorm inputs already lie in the range that packing clamps to, and 1000 is far
    // below 65504, the largest finite half, so no component overflows to infinity.
    glm::vec2 u2 = Vec<2>(0.0f, 1.0f), s2 = Vec<2>(-1.0f, 1.0f), h2 = Vec<2>(-1000.0f, 1000.0f);
    glm::vec4 u4 = Vec<4>(0.0f, 1.0f), s4 = Vec<4>(-1.0f, 1.0f);
    ExpectBits("packUnorm2x16", glm::packUnorm2x16(u2), u2);
    ExpectBits("packSnorm2x16", glm::packSnorm2x16(s2), s2);
    ExpectBits("packUnorm4x8", glm::packUnorm4x8(u4), u4);
    ExpectBits("packSnorm4x8", glm::packSnorm4x8(s4), s4);
    ExpectBits("packHalf2x16", glm::packHalf2x16(h2), h2);
    // The mask keeps the Lua integer within 32 bits and nonnegative. As any bit pattern can come
    // up, the half unpacking also meets infinities and NaNs, which need all five exponent bits
    // set, about one half in 32.
    auto word = static_cast<lua_Integer>(Bits64() & 0xffffffffu);
    auto bits = static_cast<glm::uint32>(word);
    ExpectVec<2>("unpackUnorm2x16", glm::unpackUnorm2x16(bits), word);
    ExpectVec<2>("unpackSnorm2x16", glm::unpackSnorm2x16(bits), word);
    ExpectVec<4>("unpackUnorm4x8", glm::unpackUnorm4x8(bits), word);
    ExpectVec<4>("unpackSnorm4x8", glm::unpackSnorm4x8(bits), word);
    ExpectVec<2>("unpackHalf2x16", glm::unpackHalf2x16(bits), word);
    // A float widened to double has its low 29 bits zero. Multiplying by 1e10 in double fills more
    // of them, so the low word carries a varied pattern too.
    double d = Float() * 1e10;
    glm::uvec2 words = glm::unpackDouble2x32(d);
    // The words are compared as floats, so those above 2^24 may round: 16777217 becomes 16777216.
    // The conversion to vec2 rounds the expected words in the same way.
    ExpectVec<2>("unpackDouble2x32", glm::vec2(words), d);
  }
}

TEST_F(GlmDifferential, QuaternionCastsLookAtAndInterpolation) {
  for (int round = 0; round < kRounds; round++) {
    glm::quat p = UnitQuat(), q = UnitQuat(), r = UnitQuat(), s = UnitQuat();
    float a = Float(0.0f, 1.0f);
    ExpectMat<3, 3>("mat3_cast", glm::mat3_cast(p), p);
    ExpectMat<4, 4>("mat4_cast", glm::mat4_cast(p), p);
    glm::mat3 m3 = Mat<3, 3>();
    glm::mat4 m4 = Mat<4, 4>();
    // Random matrices are seldom rotations, but that does not matter here: the same arithmetic on
    // the same input must give the same bits.
    ExpectQuat("quat_cast", glm::quat_cast(m3), m3);
    // For a 4x4 matrix the expected value uses the upper left 3x3 part, so the translation and the
    // last row have no say.
    ExpectQuat("quat_cast", glm::quat_cast(glm::mat3(m4)), m4);
    glm::vec3 dir = Vec<3>(), up = Vec<3>();
    ExpectQuat("quatLookAtRH", glm::quatLookAtRH(dir, up), dir, up);
    ExpectQuat("quatLookAtLH", glm::quatLookAtLH(dir, up), dir, up);
    glm::vec3 eye = Vec<3>();
    // Here dir serves as the point looked at, not as a direction.
    ExpectMat<4, 4>("lookAtRH", glm::lookAtRH(eye, dir, up), eye, dir, up);
    ExpectMat<4, 4>("lookAtLH", glm::lookAtLH(eye, dir, up), eye, dir, up);
    ExpectQuat("fastMix", glm::fastMix(p, q, a), p, q, a);
    ExpectQuat("shortMix", glm::shortMix(p, q, a), p, q, a);
    ExpectQuat("squad", glm::squad(p, q, r, s, a), p, q, r, s, a);
    ExpectQuat("intermediate", glm::intermediate(p, q, r), p, q, r);
    // The rotation is defined between unit vectors, so both sides get the normalized forms.
    ExpectQuat("rotation", glm::rotation(glm::normalize(dir), glm::normalize(up)), glm::normalize(dir), glm::normalize(up));
  }
}

TEST_F(GlmDifferential, MatrixOperationsAndFactorisations) {
  for (int round = 0; round < kRounds; round++) {
    glm::mat2 m2 = Mat<2, 2>();
    glm::mat3 m3 = Mat<3, 3>();
    glm::mat4 m4 = Mat<4, 4>();
    ExpectNumber("determinant", glm::determinant(m2), m2);
    ExpectNumber("determinant", glm::determinant(m3), m3);
    ExpectNumber("determinant", glm::determinant(m4), m4);
    ExpectMat<2, 2>("inverse", glm::inverse(m2), m2);
    ExpectMat<3, 3>("inverse", glm::inverse(m3), m3);
    ExpectMat<4, 4>("inverse", glm::inverse(m4), m4);
    vecglm::Mat<2, 3> m23 = Mat<2, 3>();
    vecglm::Mat<4, 3> m43 = Mat<4, 3>();
    // The first template argument counts columns: two columns of three rows become three columns
    // of two.
    ExpectMat<3, 2>("transpose", glm::transpose(m23), m23);
    ExpectMat<3, 4>("transpose", glm::transpose(m43), m43);
    glm::vec3 c = Vec<3>();
    glm::vec4 rv = Vec<4>();
    // Column i of the result is c times rv[i], which gives four columns of three rows. With c =
    // (1, 2, 3) and rv.y = 2, column 1 is (2, 4, 6).
    ExpectMat<4, 3>("outerProduct", glm::outerProduct(c, rv), c, rv);
    ExpectMat<3, 3>("adjugate", glm::adjugate(m3), m3);
    // The lambdas fix the matrix type, since the name of a GLM template alone cannot be deduced as
    // ExpectPair's function argument. The outputs keep GLM's order, the orthogonal factor first
    // here and the triangular one first for rq_decompose.
    ExpectPair<2>("qr_decompose", m2, [](const glm::mat2 &m, glm::mat2 &a, glm::mat2 &b) { glm::qr_decompose(m, a, b); });
    ExpectPair<3>("qr_decompose", m3, [](const glm::mat3 &m, glm::mat3 &a, glm::mat3 &b) { glm::qr_decompose(m, a, b); });
    ExpectPair<4>("qr_decompose", m4, [](const glm::mat4 &m, glm::mat4 &a, glm::mat4 &b) { glm::qr_decompose(m, a, b); });
    ExpectPair<3>("rq_decompose", m3, [](const glm::mat3 &m, glm::mat3 &a, glm::mat3 &b) { glm::rq_decompose(m, a, b); });
    ExpectPair<4>("rq_decompose", m4, [](const glm::mat4 &m, glm::mat4 &a, glm::mat4 &b) { glm::rq_decompose(m, a, b); });

    // rotations of positive trace only: for the others GLM's quaternion
    // indexing writes the wrong components in the w-first layout
    glm::quat rotation = UnitQuat();
    // The trace of a rotation matrix is 4w² - 1, so |w| above 0.6 gives more than 0.44. For a
    // smaller |w| the real part becomes 2 while the other squares sum to at most 1, so after
    // normalizing w is at least 0.89 and the trace at least 2.2.
    if (std::fabs(rotation.w) <= 0.6f)
      rotation = glm::normalize(glm::quat(2.0f, rotation.x, rotation.y, rotation.z));
    // Scale applies first, then rotation, then translation. Scale factors from 0.5 to 4 keep the
    // matrix invertible, which decompose needs to succeed.
    glm::mat4 trs = glm::translate(glm::mat4(1.0f), Vec<3>()) * glm::mat4_cast(rotation) *
                    glm::scale(glm::mat4(1.0f), Vec<3>(0.5f, 4.0f));
    glm::vec3 scale, translation, skew;
    glm::quat orientation;
    glm::vec4 perspective;
    ASSERT_TRUE(glm::decompose(trs, scale, orientation, translation, skew, perspective));
    // The five results come in the order of GLM's output parameters, with the orientation second.
    ASSERT_EQ(lua.Call("decompose", trs), 5);
    EXPECT_TRUE(SameBits<3>(lua.Vec<3>(1), scale));
    EXPECT_TRUE(SameBits(lua.Quat(2), orientation));
    EXPECT_TRUE(SameBits<3>(lua.Vec<3>(3), translation));
    EXPECT_TRUE(SameBits<3>(lua.Vec<3>(4), skew));
    EXPECT_TRUE(SameBits<4>(lua.Vec<4>(5), perspective));
  }
}

TEST_F(GlmDifferential, EveryProjectionMatrixAndTheProjectionOfPoints) {
  using Six = glm::mat4 (*)(float, float, float, float, float, float);
  using Five = glm::mat4 (*)(float, float, float, float, float);
  using Four = glm::mat4 (*)(float, float, float, float);
  using Three = glm::mat4 (*)(float, float, float);
  // The typed pointers select one float overload of each GLM template. The expected functions name
  // handedness and depth range in full, so the rows state which convention a shorter module name
  // stands for: frustum is right-handed with depth -1 to 1, frustumZO right-handed with depth 0 to
  // 1.
  const struct { const char *name; Six f; } six[] = {
    {"frustum", glm::frustumRH_NO}, {"frustumLH", glm::frustumLH_NO}, {"frustumLH_ZO", glm::frustumLH_ZO},
    {"frustumRH_ZO", glm::frustumRH_ZO}, {"frustumZO", glm::frustumRH_ZO}, {"orthoNO", glm::orthoRH_NO},
    {"orthoLH", glm::orthoLH_NO}, {"orthoLH_ZO", glm::orthoLH_ZO}, {"orthoRH_ZO", glm::orthoRH_ZO},
    {"ortho", glm::orthoRH_NO},
  };
  const struct { const char *name; Five f; } five[] = {
    {"perspectiveFov", glm::perspectiveFovRH_NO}, {"perspectiveFovLH", glm::perspectiveFovLH_NO},
    {"perspectiveFovLH_ZO", glm::perspectiveFovLH_ZO}, {"perspectiveFovZO", glm::perspectiveFovRH_ZO},
  };
  // The pointer type picks the four-argument ortho, while the table above holds the six-argument
  // one. The loop passes the same four numbers to all rows, so ortho reads them as left, right,
  // bottom and top, and tweakedInfinitePerspective takes the far value as its epsilon.
  const struct { const char *name; Four f; } four[] = {
    {"perspective", glm::perspectiveRH_NO}, {"perspectiveLH", glm::perspectiveLH_NO},
    {"perspectiveLH_ZO", glm::perspectiveLH_ZO}, {"perspectiveZO", glm::perspectiveRH_ZO},
    {"ortho", glm::ortho}, {"tweakedInfinitePerspective", glm::tweakedInfinitePerspective},
  };
  const struct { const char *name; Three f; } three[] = {
    {"infinitePerspective", glm::infinitePerspectiveRH}, {"infinitePerspectiveLH", glm::infinitePerspectiveLH},
  };
  for (int round = 0; round < kRounds / 4; round++) {
    // Opposite signs keep left from right and bottom from top at least 1 apart, so no extent
    // divides by zero.
    float a = Float(-5.0f, -0.5f), b = Float(0.5f, 5.0f), c = Float(-5.0f, -0.5f), d = Float(0.5f, 5.0f);
    // The near plane stays below the far one, and a field of view under 3 radians is short of pi,
    // where the tangent of half the angle has its pole.
    float n = Float(0.01f, 1.0f), f = Float(2.0f, 500.0f), fov = Float(0.2f, 3.0f), aspect = Float(0.3f, 3.0f);
    for (const auto &row : six)
      ExpectMat<4, 4>(row.name, row.f(a, b, c, d, n, f), a, b, c, d, n, f);
    // The factor 100 turns b and d into a positive width and height from 50 to 500.
    for (const auto &row : five)
      ExpectMat<4, 4>(row.name, row.f(fov, b * 100.0f, d * 100.0f, n, f), fov, b * 100.0f, d * 100.0f, n, f);
    for (const auto &row : four)
      ExpectMat<4, 4>(row.name, row.f(fov, aspect, n, f), fov, aspect, n, f);
    for (const auto &row : three)
      ExpectMat<4, 4>(row.name, row.f(fov, aspect, n), fov, aspect, n);

    glm::mat4 model = glm::lookAtRH(Vec<3>(), Vec<3>(), glm::vec3(0.0f, 0.0f, 1.0f));
    glm::mat4 proj = glm::perspectiveRH_NO(fov, aspect, n, f);
    // The viewport is x, y, width and height. A width and height of at least 100 keep the
    // divisions in unprojecting finite.
    glm::vec4 viewport(Float(0.0f, 100.0f), Float(0.0f, 100.0f), Float(100.0f, 2000.0f), Float(100.0f, 2000.0f));
    glm::vec3 p = Vec<3>();
    ExpectVec<3>("project", glm::projectNO(p, model, proj, viewport), p, model, proj, viewport);
    ExpectVec<3>("projectZO", glm::projectZO(p, model, proj, viewport), p, model, proj, viewport);
    // The same p now stands for window coordinates; it need not be a point that project returned.
    ExpectVec<3>("unProject", glm::unProjectNO(p, model, proj, viewport), p, model, proj, viewport);
    ExpectVec<3>("unProjectZO", glm::unProjectZO(p, model, proj, viewport), p, model, proj, viewport);
    // The pick region's size is a divisor, so delta starts at 1.
    glm::vec2 center = Vec<2>(0.0f, 100.0f), delta = Vec<2>(1.0f, 10.0f);
    ExpectMat<4, 4>("pickMatrix", glm::pickMatrix(center, delta, viewport), center, delta, viewport);
  }
}

// the number path against GLM's double overload, each component against
// its float overload
TEST_F(GlmDifferential, TrigonometryOnNumbersAndVectors) {
  // Each row pairs a module name with GLM's double and vec4 overloads and an input range inside
  // the function's domain or away from its poles: acosh starts at 1, and cot at 0.1 because it is
  // infinite at 0. The lambdas capture nothing, so they convert to plain function pointers.
  const struct {
    const char *name;
    double (*number)(double);
    glm::vec4 (*vector)(const glm::vec4 &);
    float lo, hi;
  } rows[] = {
#define ROW(name, lo, hi) \
  {#name, [](double x) { return glm::name(x); }, [](const glm::vec4 &v) { return glm::name(v); }, lo, hi}
    ROW(sin, -10, 10), ROW(cos, -10, 10), ROW(tan, -1.5f, 1.5f), ROW(asin, -1, 1), ROW(acos, -1, 1),
    ROW(sinh, -5, 5), ROW(cosh, -5, 5), ROW(tanh, -5, 5), ROW(asinh, -10, 10), ROW(acosh, 1, 10),
    ROW(atanh, -0.99f, 0.99f), ROW(radians, -720, 720), ROW(degrees, -7, 7),
    ROW(sec, -1.5f, 1.5f), ROW(csc, 0.1f, 3), ROW(cot, 0.1f, 3), ROW(asec, 1, 10), ROW(acsc, 1, 10),
    ROW(acot, -10, 10), ROW(sech, -5, 5), ROW(csch, 0.1f, 5), ROW(coth, 0.1f, 5), ROW(asech, 0.05f, 1),
    ROW(acsch, 0.1f, 10), ROW(acoth, 1.01f, 10),
#undef ROW
  };
  for (int round = 0; round < kRounds / 10; round++) {
    for (const auto &row : rows) {
      glm::vec4 v = Vec<4>(row.lo, row.hi);
      // The product is computed in double and is rarely a value that a float can hold, so a number
      // path that rounded to float would show up as different bits.
      double d = v.x * 1.0000001;
      ExpectVec<4>(row.name, row.vector(v), v);
      ASSERT_EQ(lua.Call(row.name, d), 1) << row.name;
      // This compares all 64 bits of the double, where ExpectNumber would narrow it to float
      // first.
      EXPECT_TRUE(SameBits(lua.Number(1), row.number(d))) << row.name;
    }
    glm::vec3 y = Vec<3>(), x = Vec<3>();
    // With two arguments atan is the quadrant-aware form, y before x, applied per component.
    ExpectVec<3>("atan", glm::atan(y, x), y, x);
    ExpectVec<3>("atan", glm::atan(y), y);
  }
}

// the exponential family: GLM's vector overloads and quaternion exp and
// log, the C library's double functions for numbers
TEST_F(GlmDifferential, ExponentialsOnNumbersVectorsAndQuats) {
  // No ranges are needed here, since one positive range from 0.01 to 20 suits all rows, the
  // logarithms and the reciprocal root included. The inversesqrt row spells out a division by the
  // square root, and that exact form sets the bits expected.
  const struct {
    const char *name;
    double (*number)(double);
    glm::vec4 (*vector)(const glm::vec4 &);
  } rows[] = {
#define ROW(name) {#name, [](double x) { return glm::name(x); }, [](const glm::vec4 &v) { return glm::name(v); }}
    ROW(exp2), ROW(log2), ROW(exp), ROW(log), ROW(sqrt),
#undef ROW
    {"inversesqrt", [](double x) { return 1.0 / std::sqrt(x); }, [](const glm::vec4 &v) { return 1.0f / glm::sqrt(v); }},
  };
  for (int round = 0; round < kRounds / 10; round++) {
    for (const auto &row : rows) {
      glm::vec4 v = Vec<4>(0.01f, 20.0f);
      double d = v.x * 1.0000001;
      ExpectVec<4>(row.name, row.vector(v), v);
      ASSERT_EQ(lua.Call(row.name, d), 1) << row.name;
      EXPECT_TRUE(SameBits(lua.Number(1), row.number(d))) << row.name;
    }
    glm::quat q = UnitQuat();
    float e = Float(-3.0f, 3.0f);
    ExpectQuat("exp", glm::exp(q), q);
    ExpectQuat("log", glm::log(q), q);
    // Bases from 0.5 to 0.9 keep the divisor log(b) away from zero, which a base of 1 would give.
    // Positive values in c keep pow defined for negative and fractional exponents.
    glm::vec3 b = Vec<3>(0.5f, 0.9f), c = Vec<3>(0.01f, 20.0f);
    // The module takes the value first and the base second: 8 with base 0.5 is about 2.079 /
    // -0.693, or -3.
    ExpectVec<3>("log", glm::log(c) / glm::log(b), c, b);
    // The module gets one number as exponent, and the expected call spreads it over three
    // components.
    ExpectVec<3>("pow", glm::pow(c, glm::vec3(e)), c, e);
  }
}

// the geometric functions' vector paths against GLM's float overloads
TEST_F(GlmDifferential, GeometricFunctionsOnVectors) {
  for (int round = 0; round < kRounds; round++) {
    glm::vec3 a = Vec<3>(), b = Vec<3>(), c = Vec<3>();
    glm::vec4 p = Vec<4>(), q = Vec<4>(), r = Vec<4>();
    ExpectNumber("dot", glm::dot(a, b), a, b);
    ExpectNumber("dot", glm::dot(p, q), p, q);
    ExpectNumber("length", glm::length(p), p);
    ExpectNumber("distance", glm::distance(a, b), a, b);
    ExpectVec<3>("normalize", glm::normalize(a), a);
    ExpectVec<4>("normalize", glm::normalize(p), p);
    // Reflection assumes a unit normal, so b is normalized for both sides.
    ExpectVec<3>("reflect", glm::reflect(a, glm::normalize(b)), a, glm::normalize(b));
    // The result is a when dot(c, b) is negative and -a otherwise, so swapping arguments would
    // change the sign or the vector returned.
    ExpectVec<3>("faceforward", glm::faceforward(a, b, c), a, b, c);
    ExpectVec<4>("faceforward", glm::faceforward(p, q, r), p, q, r);
    ExpectVec<3>("cross", glm::cross(a, b), a, b);
    glm::quat u = UnitQuat(), w = UnitQuat();
    // A quaternion as first argument rotates the vector, and the cross of two quaternions is their
    // product, so neither is the vector cross product tested above.
    ExpectVec<3>("cross", glm::cross(u, a), u, a);
    ExpectQuat("cross", glm::cross(u, w), u, w);
    // The direction runs from the first point to the second: (1, 0, 0) to (4, 0, 0) gives (1, 0,
    // 0).
    ExpectVec<3>("direction", glm::normalize(b - a), a, b);
  }
}

}  // namespace
