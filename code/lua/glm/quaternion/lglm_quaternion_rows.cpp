/*
 * Maps the Lua names of the quaternion family to their functions in a constant table, which is
 * published as a single object for registration.
 */
#include "quaternion/lglm_quaternion_rows.hpp"

namespace {

// Names without a suffix take the right-handed form: quatLookAt, quatlookRotation and
// quatbillboard. Aliases share one function, as toQuat and quat_cast do, so a change to it reaches
// both names.
constexpr gLuaRow rows[] = {
  {"conjugate", glm_conjugate},
  {"axis", glm_axis},
  {"angleAxis", glm_angleAxis},
  {"eulerAngles", glm_eulerAngles},
  {"mat3_cast", glm_mat3_cast},
  {"mat4_cast", glm_mat4_cast},
  {"pitch", glm_pitch},
  {"roll", glm_roll},
  {"yaw", glm_yaw},
  {"quatLookAt", glm_quatLookAtRH},
  {"quatLookAtLH", glm_quatLookAtLH},
  {"quatLookAtRH", glm_quatLookAtRH},
  {"quatbillboardRH", glm_quatbillboardRH},
  {"quatbillboardLH", glm_quatbillboardLH},
  {"quatbillboard", glm_quatbillboardRH},
  {"quatlookRotation", glm_quatLookAtRH},
  {"quatlookRotationRH", glm_quatLookAtRH},
  {"quatlookRotationLH", glm_quatLookAtLH},
  {"extractRealComponent", glm_extractRealComponent},
  {"fastMix", glm_fastMix},
  {"intermediate", glm_intermediate},
  {"rotation", glm_rotation},
  {"shortMix", glm_shortMix},
  {"squad", glm_squad},
  {"toMat3", glm_mat3_cast},
  {"toMat4", glm_mat4_cast},
  {"quat_cast", glm_quat_cast},
  {"quat_identity", glm_quat_identity},
  {"toQuat", glm_quat_cast},
  {"rotateNormalizedAxis", glm_rotateNormalizedAxis},
};

}  // namespace

const gLuaRows glm_quaternion_rows{rows};
