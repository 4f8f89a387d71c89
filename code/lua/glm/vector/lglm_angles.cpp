/*
** Angles between vectors and quats (unsigned and signed), GLM's vector
** queries with their number, quat and matrix forms, the component count
** and the mipmap level count. A tolerance is read as a double (default
** 2^-52) on the number path and as a float (default 2^-23) elsewhere.
*/

#define LUA_CORE

#include "lprefix.h"

#include <algorithm>
#include <cmath>

#include <glm/ext/quaternion_trigonometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/texture.hpp>
#include <glm/gtx/vector_angle.hpp>
#include <glm/gtx/vector_query.hpp>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_matrix_args.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

constexpr float kFloatEpsilon = 1.1920929e-7f;
constexpr double kDoubleEpsilon = 2.220446049250313e-16;

double readepsilon (lua_State *L, int pos, double fallback) {
  double eps = fallback;
  if (glm_present(L, pos))
    gLuaBase::ReadDouble(L, pos, eps);
  return eps;
}

float readfloatepsilon (lua_State *L, int pos) {
  return glm_present(L, pos) ? glm_readfloat(L, pos) : kFloatEpsilon;
}

/* the relative rotation y · conjugate(x) of two quats */
glm::quat relative (const glm::quat &x, const glm::quat &y) { return y * glm::conjugate(x); }

int angle (lua_State *L) {
  const TValue *o = gLuaBase::Arg(L, 1);
  if (ttisquat(o)) {
    glm::quat q = glm_toquat(o);
    if (glm_present(L, 2))
      q = relative(q, glm_checkquat(L, 2));
    lua_pushnumber(L, glm::angle(q));
    return 1;
  }
  if (glm_path(o) == gPath::None)
    gLuaBase::TypeError(L, 1, glmlabel::vector_or_quat);
  return glm_dispatch(L,
    [&] {
      auto [x, y] = glm_readdoubles<2>(L);
      lua_pushnumber(L, std::acos(std::clamp(x * y, -1.0, 1.0)));
      return 1;
    },
    [&](auto N) {
      gVec<N> x = glm_tovec<N>(o), y = glm_checkvec<N>(L, 2);
      lua_pushnumber(L, glm::angle(x, y));
      return 1;
    });
}

int orientedAngle (lua_State *L) {
  const TValue *o = gLuaBase::Arg(L, 1);
  switch (ttypetag(o)) {
    case LUA_VVECTOR2:
      lua_pushnumber(L, glm::orientedAngle(glm::vec2(glm_tovec<2>(o)), glm::vec2(glm_checkvec<2>(L, 2))));
      return 1;
    case LUA_VVECTOR3: {
      glm::vec3 x = glm_tovec<3>(o), y = glm_checkvec<3>(L, 2), ref = glm_checkvec<3>(L, 3);
      lua_pushnumber(L, glm::orientedAngle(x, y, ref));
      return 1;
    }
    case LUA_VQUAT: {
      glm::quat r = relative(glm_toquat(o), glm_checkquat(L, 2));
      glm::vec3 ref = glm_checkvec<3>(L, 3);
      float d = glm::dot(glm::axis(r), ref);
      float sign = static_cast<float>((0.0f < d) - (d < 0.0f));
      lua_pushnumber(L, sign * glm::angle(r));
      return 1;
    }
    default:
      gLuaBase::TypeError(L, 1, glmlabel::vector_or_quat);
  }
}

/* collinear: numbers always are; vectors by the length of the cross
   product of their x, y, z (a vector2 with z = 0) */
struct Collinear {
  static bool apply (double, double, double) { return true; }
  template <int N> static bool apply (const gVec<N> &a, const gVec<N> &b, float eps) { return glm::areCollinear(a, b, eps); }
};
struct Orthogonal {
  template <typename T> static bool scalars (T a, T b, T eps) {
    return std::fabs(a * b) <= std::max(T(1), std::fabs(a)) * std::max(T(1), std::fabs(b)) * eps;
  }
  static bool apply (double a, double b, double eps) { return scalars(a, b, eps); }
  template <int N> static bool apply (const gVec<N> &a, const gVec<N> &b, float eps) { return glm::areOrthogonal(a, b, eps); }
};
struct Orthonormal {
  static bool apply (double a, double b, double eps) {
    return std::fabs(std::fabs(a) - 1.0) <= 2.0 * eps && std::fabs(std::fabs(b) - 1.0) <= 2.0 * eps && std::fabs(a * b) <= eps;
  }
  template <int N> static bool apply (const gVec<N> &a, const gVec<N> &b, float eps) { return glm::areOrthonormal(a, b, eps); }
};

template <typename Test>
int pairtest (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      auto [a, b] = glm_readdoubles<2>(L);
      lua_pushboolean(L, Test::apply(a, b, readepsilon(L, 3, kDoubleEpsilon)));
      return 1;
    },
    [&](auto N) {
      gVec<N> a = glm_tovec<N>(gLuaBase::Arg(L, 1)), b = glm_checkvec<N>(L, 2);
      lua_pushboolean(L, Test::apply(a, b, readfloatepsilon(L, 3)));
      return 1;
    });
}

int isCompNull (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      double x;
      gLuaBase::ReadDouble(L, 1, x);
      lua_pushboolean(L, std::fabs(x) < readepsilon(L, 2, kDoubleEpsilon));
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
      return glm_pushflags<N>(L, glm::isCompNull(v, readfloatepsilon(L, 2)));
    });
}

/* a length test over a number, a vector, a quat's four components or a
   matrix's columns (and, for isNormalized, its rows) */
template <bool Normalized>
int lengthtest (lua_State *L) {
  auto holds = [](float length, float eps) {
    return Normalized ? std::fabs(length - 1.0f) <= 2.0f * eps : length <= eps;
  };
  const TValue *o = gLuaBase::Arg(L, 1);
  if (ttisquat(o)) {
    glm::quat q = glm_toquat(o);
    lua_pushboolean(L, holds(std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z), readfloatepsilon(L, 2)));
    return 1;
  }
  if (ttismatrix(o)) {
    const Matrix *m = matvalue(o);
    float eps = readfloatepsilon(L, 2);
    int stride = m->rows == 2 ? 2 : 4;
    bool result = true;
    for (int c = 0; result && c < m->columns; c++) {
      float sum = 0.0f;
      for (int r = 0; r < m->rows; r++)
        sum += m->m[stride * c + r] * m->m[stride * c + r];
      result = holds(std::sqrt(sum), eps);
    }
    for (int r = 0; Normalized && result && r < m->rows; r++) {
      float sum = 0.0f;
      for (int c = 0; c < m->columns; c++)
        sum += m->m[stride * c + r] * m->m[stride * c + r];
      result = holds(std::sqrt(sum), eps);
    }
    lua_pushboolean(L, result);
    return 1;
  }
  if (glm_path(o) == gPath::None)
    gLuaBase::TypeError(L, 1, glmlabel::vector_or_symmetric_matrix);
  return glm_dispatch(L,
    [&] {
      double x;
      gLuaBase::ReadDouble(L, 1, x);
      double eps = readepsilon(L, 2, kDoubleEpsilon);
      lua_pushboolean(L, Normalized ? std::fabs(std::fabs(x) - 1.0) <= 2.0 * eps : std::fabs(x) <= eps);
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(o);
      float eps = readfloatepsilon(L, 2);
      lua_pushboolean(L, Normalized ? glm::isNormalized(v, eps) : glm::isNull(v, eps));
      return 1;
    });
}

int isUniform (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      double x;
      gLuaBase::ReadDouble(L, 1, x);
      lua_pushboolean(L, 1);
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
      bool same = true;
      for (int i = 1; i < N; i++)
        same = same && v[i] == v[0];
      lua_pushboolean(L, same);
      return 1;
    });
}

int components (lua_State *L) {
  const TValue *o = gLuaBase::Arg(L, 1);
  if (ttismatrix(o)) {
    lua_pushinteger(L, matvalue(o)->columns);
    lua_pushinteger(L, matvalue(o)->rows);
    return 2;
  }
  lua_pushinteger(L, ttisvector(o) ? static_cast<lua_Integer>(lua_rawlen(L, 1)) : 1);
  return 1;
}

/* a vector's level count; a number comes back as it was read */
int levels (lua_State *L) {
  return glm_dispatch_asread(L,
    [&](auto N) {
      lua_pushnumber(L, glm::levels(glm_tovec<N>(gLuaBase::Arg(L, 1))));
      return 1;
    });
}

constexpr gLuaRow rows[] = {
  {"angle", angle},
  {"orientedAngle", orientedAngle},
  {"angle_to", angle},
  {"signedAngle", orientedAngle},
  {"signed_angle_to", orientedAngle},
  {"areCollinear", pairtest<Collinear>},
  {"areOrthogonal", pairtest<Orthogonal>},
  {"areOrthonormal", pairtest<Orthonormal>},
  {"isCompNull", isCompNull},
  {"isNormalized", lengthtest<true>},
  {"isNull", lengthtest<false>},
  {"isUniform", isUniform},
  {"isZero", lengthtest<false>},
  {"isEmpty", lengthtest<false>},
  {"is_normalized", lengthtest<true>},
  {"components", components},
  {"levels", levels},
};

}  // namespace

const gLuaRows glm_angle_rows{rows};
