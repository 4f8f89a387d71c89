/*
 * Splits a 4x4 transform into its parts by normalising it, peeling off perspective and
 * translation, then orthogonalising the three remaining axes. Each stage works on what the one
 * before left behind, so the order is fixed: lengths give the scale, removed overlaps give the
 * skew, and the unit axes that remain become the quaternion. A matrix with a near-zero corner
 * element or a near-singular upper 3x3 part makes the function return false before any output is
 * written.
 */
#include "matrix/lglm_decompose.hpp"

#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/epsilon.hpp>


namespace {

glm::vec3 combine (const glm::vec3 &a, const glm::vec3 &b, float ascl, float bscl) {
  return (a * ascl) + (b * bscl);
}

// Divides by the length, so v must not have zero length. The determinant test in glm_decompose
// comes before the first call for this reason.
glm::vec3 unit (const glm::vec3 &v) { return v * 1.0f / glm::length(v); }

/* x, y and z of the quaternion by number */
float &component (glm::quat &q, int i) {
  return i == 0 ? q.x : (i == 1 ? q.y : q.z);
}

}  // namespace


bool glm_decompose (const glm::mat4 &model, glm::vec3 &scale, glm::quat &orientation,
                    glm::vec3 &translation, glm::vec3 &skew, glm::vec4 &perspective) {
  const float eps = glm::epsilon<float>();
  glm::mat4 local(model);
  // The corner element is the divisor of the next loop, so a value within eps of zero ends the
  // work here.
  if (glm::epsilonEqual(local[3][3], 0.0f, eps))
    return false;
  // The divisor is itself the last element visited, so it keeps its value until all others are
  // divided. A last column of (4, 6, 8, 2) becomes (2, 3, 4, 1).
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      local[i][j] /= local[3][3];
  glm::mat4 perspectivematrix(local);
  // With a bottom row of (0, 0, 0, 1) the determinant of this copy equals that of the upper 3x3
  // part, so the test below rejects transforms that flatten space.
  for (int i = 0; i < 3; i++)
    perspectivematrix[i][3] = 0.0f;
  perspectivematrix[3][3] = 1.0f;
  if (glm::epsilonEqual(glm::determinant(perspectivematrix), 0.0f, eps))
    return false;
  if (glm::epsilonNotEqual(local[0][3], 0.0f, eps) || glm::epsilonNotEqual(local[1][3], 0.0f, eps) ||
      glm::epsilonNotEqual(local[2][3], 0.0f, eps)) {
    // The bottom row equals the perspective vector times perspectivematrix, so multiplying by the
    // inverse transpose solves for that vector.
    glm::vec4 rhs(local[0][3], local[1][3], local[2][3], local[3][3]);
    perspective = glm::transpose(glm::inverse(perspectivematrix)) * rhs;
    local[0][3] = local[1][3] = local[2][3] = 0.0f;
    local[3][3] = 1.0f;
  }
  else
    perspective = glm::vec4(0, 0, 0, 1);
  translation = glm::vec3(local[3]);
  local[3] = glm::vec4(0, 0, 0, local[3].w);

  // GLM indexes a matrix by column, so row[i] holds the first three elements of column i, one
  // transformed axis.
  glm::vec3 row[3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      row[i][j] = local[i][j];
  scale.x = glm::length(row[0]);
  row[0] = unit(row[0]);
  // The overlap with the earlier axis is measured first, then subtracted to leave the axes
  // perpendicular. Axes (2, 0, 0) and (3, 4, 0) give an overlap of 3, a remainder of (0, 4, 0),
  // scale.y = 4 and, after the division, skew.z = 0.75.
  skew.z = glm::dot(row[0], row[1]);
  row[1] = combine(row[1], row[0], 1.0f, -skew.z);
  scale.y = glm::length(row[1]);
  row[1] = unit(row[1]);
  skew.z /= scale.y;
  skew.y = glm::dot(row[0], row[2]);
  row[2] = combine(row[2], row[0], 1.0f, -skew.y);
  skew.x = glm::dot(row[1], row[2]);
  row[2] = combine(row[2], row[1], 1.0f, -skew.x);
  scale.z = glm::length(row[2]);
  row[2] = unit(row[2]);
  skew.y /= scale.z;
  skew.x /= scale.z;
  // A negative triple product means a mirrored basis, which no quaternion can express. Negating
  // all three axes and scales makes it a rotation and leaves their products unchanged.
  if (glm::dot(row[0], glm::cross(row[1], row[2])) < 0) {
    for (int i = 0; i < 3; i++) {
      scale[i] *= -1.0f;
      row[i] *= -1.0f;
    }
  }

  float trace = row[0].x + row[1].y + row[2].z;
  if (trace > 0.0f) {
    float root = std::sqrt(trace + 1.0f);
    orientation.w = 0.5f * root;
    root = 0.5f / root;
    orientation.x = root * (row[1].z - row[2].y);
    orientation.y = root * (row[2].x - row[0].z);
    orientation.z = root * (row[0].y - row[1].x);
    return true;
  }
  static constexpr int next[3] = {1, 2, 0};
  int i = 0;
  // Picks the largest diagonal element, which keeps the square root below away from zero before it
  // is used as a divisor. For a half turn about x the diagonal is (1, -1, -1), so i = 0, root = 2
  // and x = 1.
  if (row[1].y > row[0].x)
    i = 1;
  if (row[2].z > row[i][i])
    i = 2;
  int j = next[i];
  int k = next[j];
  float root = std::sqrt(row[i][i] - row[j][j] - row[k][k] + 1.0f);
  component(orientation, i) = 0.5f * root;
  root = 0.5f / root;
  component(orientation, j) = root * (row[i][j] + row[j][i]);
  component(orientation, k) = root * (row[i][k] + row[k][i]);
  orientation.w = root * (row[j][k] - row[k][j]);
  return true;
}
