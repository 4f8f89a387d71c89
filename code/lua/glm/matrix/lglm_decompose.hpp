/*
** GLM's decomposition of a 4x4 transform into scale, orientation,
** translation, skew and perspective, step for step, with one change: for
** rotations whose trace is not positive, Debian's GLM writes the
** quaternion through its storage index, which in the w-first layout puts
** x, y and z into w, x and y and leaves z unset. Here each component is
** written by name.
*/

#ifndef lglm_decompose_hpp
#define lglm_decompose_hpp

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

bool glm_decompose (const glm::mat4 &model, glm::vec3 &scale, glm::quat &orientation,
                    glm::vec3 &translation, glm::vec3 &skew, glm::vec4 &perspective);

#endif
