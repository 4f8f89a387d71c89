/*
** Bridges between the dialect's value payloads and GLM. The build sets
** GLM to keep quaternions w first and to align three-component columns to
** 16 bytes, so a quaternion payload and a matrix's storage have exactly
** GLM's memory layout and are copied without rearranging.
*/

#ifndef vecglm_hpp
#define vecglm_hpp

#include <cstring>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "lobject.h"

#if !defined(GLM_FORCE_QUAT_DATA_WXYZ) || !defined(GLM_FORCE_DEFAULT_ALIGNED_GENTYPES)
#error "the dialect needs GLM with w-first quaternions and aligned vec3 columns"
#endif

namespace vecglm {

static_assert(sizeof(glm::quat) == 4 * sizeof(float));
static_assert(sizeof(glm::mat2x2) == 16 && sizeof(glm::mat4x2) == 32);
static_assert(sizeof(glm::mat3x3) == 48 && sizeof(glm::mat2x3) == 32);
static_assert(sizeof(glm::mat4x4) == 64 && sizeof(glm::mat4x3) == 64);

template <int C, int R>
using Mat = glm::mat<C, R, float, glm::defaultp>;

inline glm::quat toquat (const float *stored) {
  glm::quat q;
  std::memcpy(static_cast<void *>(&q), stored, sizeof q);
  return q;
}

inline void fromquat (const glm::quat &q, float *stored) {
  std::memcpy(stored, static_cast<const void *>(&q), sizeof q);
}

template <int C, int R>
inline Mat<C, R> load (const float *storage) {
  Mat<C, R> m;
  std::memcpy(static_cast<void *>(&m), storage, sizeof m);
  return m;
}

template <int C, int R>
inline void store (const Mat<C, R> &m, float *storage) {
  std::memcpy(storage, static_cast<const void *>(&m), sizeof m);
}

/* first float of column k (from 0) in a matrix of 'rows' rows */
inline int columnoffset (int rows, int k) {
  return rows == 2 ? 2 * k : 4 * k;
}

/*
** Calls f(std::integral_constant<int, C>, std::integral_constant<int, R>)
** for a shape of 2 to 4 columns by 2 to 4 rows, so that one template body
** serves all nine shapes.
*/
template <typename F>
inline decltype(auto) withshape (int columns, int rows, F &&f) {
  using std::integral_constant;
#define VECGLM_ROWS(C) \
  switch (rows) { \
    case 2: return f(integral_constant<int, C>{}, integral_constant<int, 2>{}); \
    case 3: return f(integral_constant<int, C>{}, integral_constant<int, 3>{}); \
    default: return f(integral_constant<int, C>{}, integral_constant<int, 4>{}); \
  }
  switch (columns) {
    case 2: VECGLM_ROWS(2)
    case 3: VECGLM_ROWS(3)
    default: VECGLM_ROWS(4)
  }
#undef VECGLM_ROWS
}

}  // namespace vecglm

#endif
