/*
** GLM's fast approximations: each row reaches GLM's double overload on the
** number path and its single-precision vector overload on the vector paths
** (so the vector inverse square root is an exact division while the
** square root, length and normalisation use the bit-level estimate). Only
** fastExp2 and fastLog2 of numbers take ln 2 as a double, where GLM's
** double overloads round it to a float.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include <glm/gtx/fast_exponential.hpp>
#include <glm/gtx/fast_square_root.hpp>
#include <glm/gtx/fast_trigonometry.hpp>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

#define GLM_FAST_ONE(X) \
  X(fastExp) X(fastLog) X(fastInverseSqrt) X(fastSqrt) X(fastLength) \
  X(fastAsin) X(fastAcos) X(fastCos) X(fastSin) X(fastTan) X(wrapAngle)
#define GLM_FAST_TWO(X) X(fastPow) X(fastDistance)

#define GLM_OPERATION(name) \
  struct name##_op { \
    template <typename... T> static auto apply (const T &...x) { return glm::name(x...); } \
  };
GLM_FAST_ONE(GLM_OPERATION)
GLM_FAST_TWO(GLM_OPERATION)
#undef GLM_OPERATION

/* GLM's ln 2 is a float literal even for doubles: numbers take the double */
struct FastExp2 {
  static double apply (double x) { return glm::fastExp(0.6931471805599453 * x); }
  template <int N> static gVec<N> apply (const gVec<N> &x) { return glm::fastExp2(x); }
};
struct FastLog2 {
  static double apply (double x) { return std::log(x) / 0.6931471805599453; }
  template <int N> static gVec<N> apply (const gVec<N> &x) { return glm::fastLog2(x); }
};

struct FastAtan { template <typename T> static T apply (const T &y) { return glm::fastAtan(y); } };
struct FastAtan2 { template <typename T> static T apply (const T &y, const T &x) { return glm::fastAtan(y, x); } };
struct FastNormalize {
  static double apply (double x) { return x > 0.0 ? 1.0 : -1.0; }  /* GLM's scalar form */
  template <int N> static gVec<N> apply (const gVec<N> &x) { return glm::fastNormalize(x); }
};

int fastAtan (lua_State *L) {
  return glm_present(L, 2) ? glm_overloaded<FastAtan2, 2>(L) : glm_overloaded<FastAtan>(L);
}

/* numbers and vectors as GLM has them; a quat over its four components */
int fastNormalize (lua_State *L) {
  const TValue *o = gLuaBase::Arg(L, 1);
  if (ttisquat(o)) {
    glm::quat q = glm_toquat(o);
    float k = glm::fastInverseSqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return glm_pushquat(L, glm::quat(q.w * k, q.x * k, q.y * k, q.z * k));
  }
  if (glm_path(o) == gPath::None)
    gLuaBase::TypeError(L, 1, glmlabel::vector_or_quat);
  return glm_overloaded<FastNormalize>(L);
}

#define GLM_ONE_ROW(name) {#name, glm_overloaded<name##_op>},
#define GLM_TWO_ROW(name) {#name, glm_overloaded<name##_op, 2>},
constexpr gLuaRow rows[] = {
  GLM_FAST_ONE(GLM_ONE_ROW)
  GLM_FAST_TWO(GLM_TWO_ROW)
  {"fastExp2", glm_overloaded<FastExp2>},
  {"fastLog2", glm_overloaded<FastLog2>},
  {"fastAtan", fastAtan},
  {"fastNormalize", fastNormalize},
};
#undef GLM_TWO_ROW
#undef GLM_ONE_ROW

}  // namespace

const gLuaRows glm_fast_rows{rows};
