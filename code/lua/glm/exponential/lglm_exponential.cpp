/*
** Exponentials, logarithms, roots and powers over the number-or-vector
** dispatch; exp, log, sqrt and pow also take a quat. The integer form of
** pow wraps in 64 bits and squares its way through the exponent.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>
#include <cstdint>

#include <glm/ext/quaternion_exponential.hpp>
#include <glm/gtc/quaternion.hpp>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

#define GLM_EXPONENTIAL(X) \
  X(exp2, std::exp2(x)) \
  X(inversesqrt, T(1) / std::sqrt(x)) \
  X(expm1, std::expm1(x)) \
  X(log2, std::log2(x)) \
  X(cbrt, std::cbrt(x)) \
  X(log10, std::log10(x)) \
  X(log1p, std::log1p(x)) \
  X(logb, std::logb(x))

#define GLM_OPERATION(name, expression) \
  struct name##_op { \
    template <typename T> static T apply (T x) { return expression; } \
  };
GLM_EXPONENTIAL(GLM_OPERATION)
#undef GLM_OPERATION

constexpr float kEpsilon = 1.1920929e-7f;

/*
** GLM's quaternion power, except that the pure-real shortcut applies
** below the smallest normal float (2^-126) rather than below epsilon.
*/
glm::quat quatpow (const glm::quat &q, float y) {
  if (y > -kEpsilon && y < kEpsilon)
    return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  float magnitude = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  float angle;
  if (std::fabs(q.w / magnitude) > 0.877582561890372716130286068203503191f) {
    float vector = q.x * q.x + q.y * q.y + q.z * q.z;
    if (vector < 1.17549435e-38f)
      return glm::quat(std::pow(q.w, y), 0.0f, 0.0f, 0.0f);
    angle = std::asin(std::sqrt(vector) / magnitude);
  }
  else
    angle = std::acos(q.w / magnitude);
  float turned = angle * y;
  float d = std::sin(turned) / std::sin(angle);
  float k = std::pow(magnitude, y - 1.0f);
  return glm::quat(std::cos(turned) * magnitude * k, q.x * d * k, q.y * d * k, q.z * d * k);
}

/* the quat form where a function has one, else the type error */
template <typename OnNumber, typename OnVector, typename OnQuat>
int withquat (lua_State *L, OnNumber &&number, OnVector &&vector, OnQuat &&quat) {
  const TValue *a = gLuaBase::Arg(L, 1);
  if (ttisquat(a))
    return glm_pushquat(L, quat(glm_toquat(a)));
  if (glm_path(a) == gPath::None)
    gLuaBase::TypeError(L, 1, glmlabel::vector_or_quat);
  return glm_dispatch(L, number, vector);
}

/* the exponent: an integer for a number, its float in a component */
struct ilogb_op { template <typename T> static int apply (T x) { return std::ilogb(x); } };

/* the quat form, else the one-argument number-or-vector function */
template <typename Op, glm::quat (*Q)(const glm::quat &)>
int unarywithquat (lua_State *L) {
  const TValue *a = gLuaBase::Arg(L, 1);
  if (ttisquat(a))
    return glm_pushquat(L, Q(glm_toquat(a)));
  if (glm_path(a) == gPath::None)
    gLuaBase::TypeError(L, 1, glmlabel::vector_or_quat);
  return glm_componentwise<Op>(L);
}

struct exp_op { template <typename T> static T apply (T x) { return std::exp(x); } };
struct sqrt_op { template <typename T> static T apply (T x) { return std::sqrt(x); } };

glm::quat quatexp (const glm::quat &q) { return glm::exp(q); }
glm::quat quatsqrt (const glm::quat &q) { return quatpow(q, 0.5f); }

/* ln x, or ln x / ln base with a base */
int log (lua_State *L) {
  bool based = glm_present(L, 2);
  return withquat(L,
    [&] {
      double x, base = 0.0;
      gLuaBase::ReadDouble(L, 1, x);
      if (based)
        gLuaBase::ReadDouble(L, 2, base);
      lua_pushnumber(L, based ? std::log(x) / std::log(base) : std::log(x));
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
      if (based) {
        gVec<N> b = glm_checkvec<N>(L, 2);
        for (int i = 0; i < N; i++)
          v[i] = std::log(v[i]) / std::log(b[i]);
      }
      else {
        for (int i = 0; i < N; i++)
          v[i] = std::log(v[i]);
      }
      return glm_pushvec<N>(L, v);
    },
    [](const glm::quat &q) { return glm::log(q); });
}

/* base^e modulo 2^64, by squaring; e = 0 gives the sign of the base */
lua_Integer integerpow (lua_Integer base, std::uint32_t e) {
  if (e == 0)
    return base < 0 ? -1 : 1;
  std::uint64_t result = 1, b = static_cast<std::uint64_t>(base);
  for (; e != 0; e >>= 1, b *= b)
    if (e & 1u)
      result *= b;
  return static_cast<lua_Integer>(result);
}

int pow (lua_State *L) {
  if (ttisinteger(gLuaBase::Arg(L, 1)) && ttisinteger(gLuaBase::Arg(L, 2))) {
    lua_Integer base;
    std::uint32_t e;
    gLuaBase::ReadInteger(L, 1, base);
    gLuaBase::ReadUInt(L, 2, e);
    lua_pushinteger(L, integerpow(base, e));
    return 1;
  }
  const TValue *a = gLuaBase::Arg(L, 1);
  if (ttisquat(a)) {
    glm::quat q = glm_toquat(a);
    return glm_pushquat(L, quatpow(q, glm_readfloat(L, 2)));
  }
  if (glm_path(a) == gPath::None)
    gLuaBase::TypeError(L, 1, glmlabel::vector_or_quat);
  return glm_dispatch(L,
    [&] {
      double x, y;
      gLuaBase::ReadDouble(L, 1, x);
      gLuaBase::ReadDouble(L, 2, y);
      lua_pushnumber(L, std::pow(x, y));
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(a);
      float y = glm_readfloat(L, 2);
      for (int i = 0; i < N; i++)
        v[i] = std::pow(v[i], y);
      return glm_pushvec<N>(L, v);
    });
}

constexpr gLuaRow rows[] = {
  {"exp2", glm_componentwise<exp2_op>},
  {"inversesqrt", glm_componentwise<inversesqrt_op>},
  {"expm1", glm_componentwise<expm1_op>},
  {"exp", unarywithquat<exp_op, quatexp>},
  {"log", log},
  {"log2", glm_componentwise<log2_op>},
  {"sqrt", unarywithquat<sqrt_op, quatsqrt>},
  {"pow", pow},
  {"cbrt", glm_componentwise<cbrt_op>},
  {"log10", glm_componentwise<log10_op>},
  {"log1p", glm_componentwise<log1p_op>},
  {"logb", glm_componentwise<logb_op>},
  {"ilogb", glm_componentwise<ilogb_op>},
};

}  // namespace

const gLuaRows glm_exponential_rows{rows};
