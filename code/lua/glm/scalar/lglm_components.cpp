/*
** Component tests, remainders and interpolation: the interval and class
** tests, fmod (integers keep the truncated remainder), atan2, saturate,
** lerp over numbers, vectors (a scalar or per-component t) and quats, and
** the closest point of a segment.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include <glm/glm.hpp>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

// Both bounds belong to the interval, so 1 lies in [0, 1]; a NaN fails.
struct CloseBounded { template <typename T> static bool apply (T x, T lo, T hi) { return lo <= x && x <= hi; } };
struct OpenBounded { template <typename T> static bool apply (T x, T lo, T hi) { return lo < x && x < hi; } };
// The answer depends on T: 1e-40 is subnormal as a float but normal as a double.
struct IsDenormal { template <typename T> static bool apply (T x) { return std::fpclassify(x) == FP_SUBNORMAL; } };
struct IsFinite { template <typename T> static bool apply (T x) { return std::isfinite(x); } };

struct Fmod { template <typename T> static T apply (T x, T y) { return std::fmod(x, y); } };
struct Atan2 { template <typename T> static T apply (T y, T x) { return std::atan2(y, x); } };
struct Saturate { template <typename T> static T apply (T x) { return glm::clamp(x, T(0), T(1)); } };

int fmod (lua_State *L) {
  lua_Integer x, y;
  if (glm_integerdivision(L, x, y)) {
    // The smallest integer % -1 overflows, which is undefined in C++, while the true remainder by
    // -1 is 0. Otherwise the sign follows x: -7 % 3 gives -1.
    lua_pushinteger(L, y == -1 ? 0 : x % y);
    return 1;
  }
  return glm_componentwise<Fmod, 2>(L);
}

int lerp (lua_State *L) {
  const TValue *a = gLuaBase::Arg(L, 1);
  if (ttisquat(a)) {
    glm::quat p = glm_toquat(a), q = glm_checkquat(L, 2);
    float t = glm_readfloat(L, 3);
    // A plain mix of components, neither normalised nor taken the short way round: halfway between
    // the identity and w = 0, z = 1 is w = z = 0.5, of length 0.7071.
    return glm_pushquat(L, glm::quat((1.0f - t) * p.w + t * q.w, (1.0f - t) * p.x + t * q.x,
                                     (1.0f - t) * p.y + t * q.y, (1.0f - t) * p.z + t * q.z));
  }
  if (glm_path(a) == gPath::None)
    gLuaBase::TypeError(L, 1, glmlabel::vector_or_quat);
  return glm_dispatch(L,
    [&] {
      auto [x, y, t] = glm_readdoubles<3>(L);
      lua_pushnumber(L, (1.0 - t) * x + t * y);
      return 1;
    },
    [&](auto N) {
      gVec<N> x = glm_tovec<N>(a), y = glm_checkvec<N>(L, 2);
      gVec<N> t = glm_scalarorvec<N>(L, 3);
      return glm_pushvec<N>(L, (1.0f - t) * x + t * y);
    });
}

/* the point of the segment a-b closest to p; a = b gives NaN */
template <typename T, typename Dot>
T closest (const T &p, const T &a, const T &b, Dot dot) {
  // With a = b, 0 / 0 makes direction and distance NaN; both comparisons then fail and the last
  // return passes the NaN on.
  auto length = std::sqrt(dot(b - a, b - a));
  T direction = (b - a) / length;
  // The signed position of p along the segment, measured from a. On numbers with p = 1, a = 4, b =
  // 0: length 4, direction -1, distance 3, result 4 - 3 = 1; p = 5 gives distance -1 and so a.
  auto distance = dot(p - a, direction);
  if (distance <= 0)
    return a;
  if (distance >= length)
    return b;
  return a + direction * distance;
}

int closestPointOnLine (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      auto [p, a, b] = glm_readdoubles<3>(L);
      lua_pushnumber(L, closest(p, a, b, [](double x, double y) { return x * y; }));
      return 1;
    },
    [&](auto N) {
      gVec<N> p = glm_tovec<N>(gLuaBase::Arg(L, 1)), a = glm_checkvec<N>(L, 2), b = glm_checkvec<N>(L, 3);
      return glm_pushvec<N>(L, closest(p, a, b, [](const gVec<N> &x, const gVec<N> &y) { return glm::dot(x, y); }));
    });
}

// The number after an operation is its argument count and has to match apply: 3 for x, lo and hi.
// Atan2 takes y before x.
constexpr gLuaRow rows[] = {
  {"closestPointOnLine", closestPointOnLine},
  {"closeBounded", glm_componentwise<CloseBounded, 3>},
  {"fmod", fmod},
  {"isdenormal", glm_componentwise<IsDenormal>},
  {"openBounded", glm_componentwise<OpenBounded, 3>},
  {"isfinite", glm_componentwise<IsFinite>},
  {"atan2", glm_componentwise<Atan2, 2>},
  {"saturate", glm_componentwise<Saturate>},
  {"lerp", lerp},
};

}  // namespace

const gLuaRows glm_components_rows{rows};
