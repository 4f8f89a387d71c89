// The vector geometry functions that are GLM's, against GLM bit for bit
// over fixed-seed random inputs (rotations, slerp, transforms and
// builders, norms, projections, angles, splines), and the orthonormality
// of what orthonormalize and orthonormalize3 give.

#include <gtest/gtest.h>

#include <cmath>

#include <glm/glm.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/ext/quaternion_common.hpp>
#include <glm/ext/quaternion_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/matrix_transform_2d.hpp>
#include <glm/gtx/norm.hpp>
#include <glm/gtx/normal.hpp>
#include <glm/gtx/normalize_dot.hpp>
#include <glm/gtx/orthonormalize.hpp>
#include <glm/gtx/perpendicular.hpp>
#include <glm/gtx/polar_coordinates.hpp>
#include <glm/gtx/projection.hpp>
#include <glm/gtx/quaternion.hpp>
#include <glm/gtx/rotate_vector.hpp>
#include <glm/gtx/spline.hpp>
#include <glm/gtx/transform.hpp>
#include <glm/gtx/vector_angle.hpp>

#include "GlmDifferential.hpp"

namespace {

// One name, rotate, covers many overloads told apart by argument types and count, so a change to
// how one is picked can break another.
TEST_F(GlmDifferential, RotationsAndSlerpAreGlms) {
  for (int round = 0; round < kRounds; round++) {
    // Four radians is more than half a turn, so angles beyond pi are reached in both directions.
    float angle = Float(-4.0f, 4.0f);
    // The axis is left at whatever length was drawn, since GLM normalises it inside these
    // rotations.
    glm::vec3 axis = Vec<3>(), v = Vec<3>(), w = Vec<3>();
    glm::vec4 v4 = Vec<4>();
    glm::vec2 v2 = Vec<2>();
    glm::quat q = UnitQuat(), p = UnitQuat();
    glm::mat4 m4 = Mat<4, 4>();
    glm::mat3 m3 = Mat<3, 3>();
    ExpectMat<4, 4>("rotate", glm::rotate(angle, axis), angle, axis);
    ExpectVec<2>("rotate", glm::rotate(v2, angle), v2, angle);
    ExpectMat<3, 3>("rotate", glm::rotate(m3, angle), m3, angle);
    ExpectMat<4, 4>("rotate", glm::rotate(m4, angle, axis), m4, angle, axis);
    ExpectVec<3>("rotate", glm::rotate(v, angle, axis), v, angle, axis);
    ExpectVec<4>("rotate", glm::rotate(v4, angle, axis), v4, angle, axis);
    ExpectQuat("rotate", glm::rotate(q, angle, axis), q, angle, axis);
    ExpectVec<3>("rotate", glm::rotate(q, v), q, v);
    ExpectVec<3>("rotateX", glm::rotateX(v, angle), v, angle);
    ExpectVec<4>("rotateZ", glm::rotateZ(v4, angle), v4, angle);
    // GLM is given unit vectors but the Lua call gets v and w as drawn, so the Lua function has to
    // normalise them itself to match. orientation below gets unit vectors on both sides.
    ExpectQuat("rotateFromTo", glm::quat(glm::normalize(v), glm::normalize(w)), v, w);
    ExpectMat<4, 4>("orientation", glm::orientation(glm::normalize(v), glm::normalize(w)), glm::normalize(v), glm::normalize(w));
    float t = Float(0.0f, 1.0f);
    ExpectQuat("slerp", glm::slerp(q, p, t), q, p, t);
  }
}

TEST_F(GlmDifferential, TransformsAndBuildersAreGlms) {
  for (int round = 0; round < kRounds; round++) {
    glm::mat4 m4 = Mat<4, 4>();
    glm::mat3 m3 = Mat<3, 3>();
    glm::vec3 v = Vec<3>(), s = Vec<3>();
    glm::vec2 v2 = Vec<2>();
    glm::quat q = UnitQuat();
    // The fourth component decides whether translation counts: with a translation of (5, 0, 0),
    // the position (1, 0, 0) moves to (6, 0, 0) while the same direction stays put. The result's w
    // is dropped without a divide.
    ExpectVec<3>("transformPos", glm::vec3(m4 * glm::vec4(v, 1.0f)), m4, v);
    ExpectVec<3>("transformDir", glm::vec3(m4 * glm::vec4(v, 0.0f)), m4, v);
    ExpectVec<3>("transformDir", m3 * v, m3, v);
    ExpectVec<3>("transformPos", q * v, q, v);
    // GLM multiplies the new transform on the right of m4, so it acts on a vector before m4 does.
    // The 3x3 forms below do the same in two dimensions.
    ExpectMat<4, 4>("scale", glm::scale(m4, v), m4, v);
    ExpectMat<4, 4>("translate", glm::translate(m4, v), m4, v);
    ExpectMat<3, 3>("scale", glm::scale(m3, v2), m3, v2);
    ExpectMat<3, 3>("translate", glm::translate(m3, v2), m3, v2);
    ExpectMat<4, 4>("scale", glm::scale(v), v);
    ExpectMat<4, 4>("translate", glm::translate(v), v);
  }
}

TEST_F(GlmDifferential, NormsProjectionsAnglesAndSplinesAreGlms) {
  for (int round = 0; round < kRounds; round++) {
    glm::vec3 a = Vec<3>(), b = Vec<3>(), c = Vec<3>(), d = Vec<3>();
    glm::vec4 x = Vec<4>(), y = Vec<4>();
    float s = Float(0.0f, 1.0f);
    // Depth is both the power and the root of the norm, so it starts at 1; zero would ask for a
    // root of 1/0.
    unsigned depth = static_cast<unsigned>(Int(1, 5));
    ExpectNumber("distance2", glm::distance2(x, y), x, y);
    ExpectNumber("length2", glm::length2(a), a);
    // With two vectors the norm is that of their difference: (1, 2, 3) and (4, 0, 3) give 3 + 2 +
    // 0 = 5.
    ExpectNumber("l1Norm", glm::l1Norm(a, b), a, b);
    ExpectNumber("l2Norm", glm::l2Norm(a, b), a, b);
    ExpectNumber("lMaxNorm", glm::lMaxNorm(a), a);
    ExpectNumber("lxNorm", glm::lxNorm(a, b, depth), a, b, static_cast<int>(depth));
    ExpectVec<3>("triangleNormal", glm::triangleNormal(a, b, c), a, b, c);
    ExpectNumber("normalizeDot", glm::normalizeDot(x, y), x, y);
    ExpectNumber("fastNormalizeDot", glm::fastNormalizeDot(a, b), a, b);
    ExpectVec<4>("proj", glm::proj(x, y), x, y);
    ExpectVec<3>("perp", glm::perp(a, b), a, b);
    ExpectVec<3>("polar", glm::polar(a), a);
    ExpectVec<3>("euclidean", glm::euclidean(glm::vec2(a)), glm::vec2(a));
    // The angle is the arccosine of the dot product, which holds only for unit vectors, so both
    // sides get normalised copies.
    ExpectNumber("angle", glm::angle(glm::normalize(a), glm::normalize(b)), glm::normalize(a), glm::normalize(b));
    // c only settles the sign, by the side of it on which the cross product falls, so its length
    // does not matter.
    ExpectNumber("orientedAngle", glm::orientedAngle(glm::normalize(a), glm::normalize(b), c), glm::normalize(a), glm::normalize(b), c);
    ExpectVec<3>("catmullRom", glm::catmullRom(a, b, c, d, s), a, b, c, d, s);
    ExpectVec<3>("hermite", glm::hermite(a, b, c, d, s), a, b, c, d, s);
    ExpectVec<3>("cubic", glm::cubic(a, b, c, d, s), a, b, c, d, s);
    // The second vector must be of unit length, because the part of a along it is removed without
    // dividing by its squared length.
    ExpectVec<3>("orthonormalize", glm::orthonormalize(a, glm::normalize(b)), a, glm::normalize(b));
    ExpectMat<3, 3>("orthonormalize", glm::orthonormalize(glm::mat3(a, b, c)), glm::mat3(a, b, c));
  }
}

TEST_F(GlmDifferential, OrthonormalisationGivesOrthonormalResults) {
  // Checks two lengths and one right angle, so three vectors need all three pairings.
  auto orthonormal = [](const glm::vec3 &u, const glm::vec3 &v) {
    return std::fabs(glm::length(u) - 1.0f) < 1e-5f && std::fabs(glm::length(v) - 1.0f) < 1e-5f &&
           std::fabs(glm::dot(u, v)) < 1e-4f;
  };
  for (int round = 0; round < kRounds; round++) {
    // The value tested below is the sine of the angle between a and the plane of b and c, so 0.2
    // drops triples within about 11.5 degrees of flat.
    glm::vec3 a = Vec<3>(), b = Vec<3>(), c = Vec<3>();
    // well-conditioned triples only: Gram-Schmidt loses orthogonality as
    // the vectors approach dependence
    if (std::fabs(glm::dot(glm::normalize(a), glm::normalize(glm::cross(b, c)))) < 0.2f)
      continue;
    // The three vectors come back as separate results, and they are read before the next call.
    ASSERT_EQ(lua.Call("orthonormalize3", a, b, c), 3);
    glm::vec3 n = lua.Vec<3>(1), t = lua.Vec<3>(2), r = lua.Vec<3>(3);
    EXPECT_TRUE(orthonormal(n, t) && orthonormal(n, r) && orthonormal(t, r));
    ASSERT_EQ(lua.Call("orthonormalize", glm::mat3(a, b, c)), 1);
    glm::mat3 m;
    // The extra parentheses stop the macro from splitting its argument at the comma in the
    // template list.
    ASSERT_TRUE((lua.Mat<3, 3>(1, m)));
    EXPECT_TRUE(orthonormal(m[0], m[1]) && orthonormal(m[0], m[2]) && orthonormal(m[1], m[2]));
  }
}

}  // namespace
