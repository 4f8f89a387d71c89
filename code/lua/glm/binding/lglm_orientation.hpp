/*
** The billboard orientation shared by the billboard matrices and
** quaternions: the 3x3 matrix whose rows are right, up and the facing
** direction, the latter replaced by the negated camera forward when the
** object sits at the camera.
*/

#ifndef lglm_orientation_hpp
#define lglm_orientation_hpp

#include <cmath>

#include <glm/glm.hpp>

#include "lglm_values.hpp"


inline glm::mat3 glm_billboardmatrix (gVec<3> look, const gVec<3> &up, const gVec<3> &forward) {
  constexpr float epsilon = 1.1920929e-7f;
  float d = glm::dot(look, look);
  look = std::fabs(d) < epsilon ? -forward : look * (1.0f / std::sqrt(d));
  gVec<3> right = glm::cross(up, look);
  right = right * (1.0f / std::sqrt(glm::dot(right, right)));
  gVec<3> top = glm::cross(look, right);
  glm::mat3 m;
  for (int j = 0; j < 3; j++)
    m[j] = glm::vec3(right[j], top[j], look[j]);
  return m;
}

#endif
