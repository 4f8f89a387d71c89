/*
** Dot and cross products, lengths, distances, normalisation, reflection
** and refraction, and the module's own length clamp, length setter and
** direction. Numbers compute in double precision; vectors use GLM's
** overloads in single precision (so vector4 normalisation takes GLM's
** four-lane approximate reciprocal square root).
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

/*
** An operation of n arguments: the first vectors() of them are vectors of
** argument 1's kind (numbers on the number path), the rest scalars.
** number() and vector() compute the result from the arguments read.
*/
template <typename Op>
int geometric (lua_State *L) {
  constexpr int arity = Op::arity;
  constexpr int vectors = Op::vectors;
  return glm_dispatch(L,
    [&] {
      double a[arity];
      for (int i = 0; i < arity; i++)
        gLuaBase::ReadDouble(L, i + 1, a[i]);
      lua_pushnumber(L, Op::number(a));
      return 1;
    },
    [&](auto N) {
      gVec<N> v[vectors];
      v[0] = glm_tovec<N>(gLuaBase::Arg(L, 1));
      for (int i = 1; i < vectors; i++)
        v[i] = glm_checkvec<N>(L, i + 1);
      float s[arity - vectors + 1];
      for (int i = vectors; i < arity; i++)
        gLuaBase::ReadFloat(L, i + 1, s[i - vectors]);
      auto result = Op::vector(v, s);
      if constexpr (std::is_same_v<decltype(result), float>) {
        lua_pushnumber(L, result);
        return 1;
      }
      else
        return glm_pushvec<N>(L, result);
    });
}

double unit (double x) { return (1.0 / std::sqrt(x * x)) * x; }

struct Dot {
  static constexpr int arity = 2, vectors = 2;
  static double number (const double *a) { return a[0] * a[1]; }
  template <int N> static float vector (const gVec<N> *v, const float *) { return glm::dot(v[0], v[1]); }
};

struct Length {
  static constexpr int arity = 1, vectors = 1;
  static double number (const double *a) { return std::fabs(a[0]); }
  template <int N> static float vector (const gVec<N> *v, const float *) { return glm::length(v[0]); }
};

struct Distance {
  static constexpr int arity = 2, vectors = 2;
  static double number (const double *a) { return std::fabs(a[1] - a[0]); }
  template <int N> static float vector (const gVec<N> *v, const float *) { return glm::distance(v[0], v[1]); }
};

struct Normalize {
  static constexpr int arity = 1, vectors = 1;
  static double number (const double *a) { return unit(a[0]); }
  template <int N> static gVec<N> vector (const gVec<N> *v, const float *) { return glm::normalize(v[0]); }
};

struct Faceforward {
  static constexpr int arity = 3, vectors = 3;
  static double number (const double *a) { return a[2] * a[1] < 0.0 ? a[0] : -a[0]; }
  template <int N> static gVec<N> vector (const gVec<N> *v, const float *) { return glm::faceforward(v[0], v[1], v[2]); }
};

struct Reflect {
  static constexpr int arity = 2, vectors = 2;
  static double number (const double *a) { return a[0] - 2.0 * a[1] * a[0] * a[1]; }
  template <int N> static gVec<N> vector (const gVec<N> *v, const float *) { return glm::reflect(v[0], v[1]); }
};

/* the same formula for every kind: GLM's, written out for vector4 too */
struct Refract {
  static constexpr int arity = 3, vectors = 2;
  static double number (const double *a) {
    double d = a[1] * a[0];
    double k = 1.0 - a[2] * a[2] * (1.0 - d * d);
    return k >= 0.0 ? a[2] * a[0] - (a[2] * d + std::sqrt(k)) * a[1] : 0.0;
  }
  template <int N> static gVec<N> vector (const gVec<N> *v, const float *s) {
    float eta = s[0];
    float d = glm::dot(v[1], v[0]);
    float k = 1.0f - eta * eta * (1.0f - d * d);
    return k >= 0.0f ? eta * v[0] - (eta * d + std::sqrt(k)) * v[1] : gVec<N>(0.0f);
  }
};

struct ClampLength {
  static constexpr int arity = 2, vectors = 1;
  static double number (const double *a) {
    return a[0] * a[0] > a[1] * a[1] ? unit(a[0]) * a[1] : a[0];
  }
  template <int N> static gVec<N> vector (const gVec<N> *v, const float *s) {
    float max = s[0];
    return glm::dot(v[0], v[0]) > max * max ? glm::normalize(v[0]) * max : v[0];
  }
};

struct ScaleLength {
  static constexpr int arity = 2, vectors = 1;
  static double number (const double *a) {
    double s = a[0] * a[0];
    return s < 2.220446049250313e-16 ? a[1] : (a[1] / std::sqrt(s)) * a[0];
  }
  template <int N> static gVec<N> vector (const gVec<N> *v, const float *s) {
    float sq = glm::dot(v[0], v[0]);
    if (sq < 1.1920929e-7f) {
      gVec<N> r(0.0f);
      r[0] = s[0];
      return r;
    }
    return v[0] * (s[0] / std::sqrt(sq));
  }
};

struct Direction {
  static constexpr int arity = 2, vectors = 2;
  static double number (const double *a) { return unit(a[1] - a[0]); }
  template <int N> static gVec<N> vector (const gVec<N> *v, const float *) { return glm::normalize(v[1] - v[0]); }
};

/* cross of every pair of kinds GLM defines */
int cross (lua_State *L) {
  const TValue *a = gLuaBase::Arg(L, 1);
  const TValue *b = gLuaBase::Arg(L, 2);
  switch (ttypetag(a)) {
    case LUA_VVECTOR2: {
      gVec<2> x = glm_tovec<2>(a), y = glm_checkvec<2>(L, 2);
      lua_pushnumber(L, x.x * y.y - x.y * y.x);
      return 1;
    }
    case LUA_VVECTOR3:
      if (ttisquat(b))
        return glm_pushvec<3>(L, glm::cross(glm::vec3(glm_tovec<3>(a)), glm_toquat(b)));
      return glm_pushvec<3>(L, glm::cross(glm_tovec<3>(a), glm_checkvec<3>(L, 2)));
    case LUA_VQUAT:
      if (ttisquat(b))
        return glm_pushquat(L, glm::cross(glm_toquat(a), glm_toquat(b)));
      return glm_pushvec<3>(L, glm::cross(glm_toquat(a), glm::vec3(glm_checkvec<3>(L, 2))));
    default:
      gLuaBase::TypeError(L, 1, glmlabel::vector_or_quat);
  }
}

constexpr gLuaRow rows[] = {
  {"cross", cross},
  {"distance", geometric<Distance>},
  {"faceforward", geometric<Faceforward>},
  {"reflect", geometric<Reflect>},
  {"refract", geometric<Refract>},
  {"distance_to", geometric<Distance>},
  {"dot", geometric<Dot>},
  {"length", geometric<Length>},
  {"normalize", geometric<Normalize>},
  {"clampLength", geometric<ClampLength>},
  {"scaleLength", geometric<ScaleLength>},
  {"direction", geometric<Direction>},
  {"norm", geometric<Normalize>},
  {"magnitude", geometric<Length>},
  {"direction_to", geometric<Direction>},
  {"clampMagnitude", geometric<ClampLength>},
  {"scaleMagnitude", geometric<ScaleLength>},
};

}  // namespace

const gLuaRows glm_geometric_rows{rows};
