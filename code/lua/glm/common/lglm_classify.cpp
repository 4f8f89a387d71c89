/*
** Floating-point classification and the bit reinterpretations between
** floats and 32-bit integers. Predicates give a boolean for a number and
** 1.0/0.0 components for a vector; integer-valued vector results are
** carried as floats, the dialect having no integer vectors.
*/

#define LUA_CORE

#include "lprefix.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

/* the module's classification codes, whatever the C library's are */
template <typename T>
int classof (T x) {
  switch (std::fpclassify(x)) {
    case FP_INFINITE: return 1;
    case FP_NAN: return 2;
    case FP_ZERO: return 0;
    case FP_SUBNORMAL: return -2;
    default: return -1;
  }
}

struct IsInf { template <typename T> static bool apply (T x) { return std::isinf(x); } };
struct IsNan { template <typename T> static bool apply (T x) { return std::isnan(x); } };
struct IsNormal { template <typename T> static bool apply (T x) { return classof(x) == -1; } };

/* isinf and isnan also take a quat: the flags of x, y, z and w */
template <typename Test>
int predicatewithquat (lua_State *L) {
  const TValue *o = gLuaBase::Arg(L, 1);
  if (ttisquat(o)) {
    glm::quat q = glm_toquat(o);
    return glm_pushflags<4>(L, gBVec<4>(Test::apply(q.x), Test::apply(q.y), Test::apply(q.z), Test::apply(q.w)));
  }
  if (glm_path(o) == gPath::None)
    gLuaBase::TypeError(L, 1, glmlabel::vector_or_quat);
  return glm_componentwise<Test>(L);
}

/* the class: an integer for a number, its float in a component */
struct FpClassify { template <typename T> static int apply (T x) { return classof(x); } };

struct IsUnordered { template <typename T> static bool apply (T x, T y) { return std::isunordered(x, y); } };

/* a float's bits as a signed or unsigned 32-bit integer */
template <typename Int>
int floatbits (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      lua_pushinteger(L, std::bit_cast<Int>(glm_readfloat(L, 1)));
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
      for (int i = 0; i < N; i++)
        v[i] = static_cast<float>(std::bit_cast<Int>(v[i]));
      return glm_pushvec<N>(L, v);
    });
}

/* 32 integer bits as a float: ReadInt or ReadUInt for a number; each
   component truncated through 32 or 64 bits (NaN and out of range by the
   binding core's rule) */
template <bool Unsigned>
int bitsfloat (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      std::uint32_t bits;
      if constexpr (Unsigned) {
        gLuaBase::ReadUInt(L, 1, bits);
      }
      else {
        std::int32_t i;
        gLuaBase::ReadInt(L, 1, i);
        bits = static_cast<std::uint32_t>(i);
      }
      lua_pushnumber(L, std::bit_cast<float>(bits));
      return 1;
    },
    [&](auto N) {
      gVec<N> v = glm_tovec<N>(gLuaBase::Arg(L, 1));
      for (int i = 0; i < N; i++) {
        std::uint32_t bits = Unsigned ? static_cast<std::uint32_t>(glmconv::truncint64(v[i]))
                                      : static_cast<std::uint32_t>(glmconv::truncint32(v[i]));
        v[i] = std::bit_cast<float>(bits);
      }
      return glm_pushvec<N>(L, v);
    });
}

constexpr gLuaRow rows[] = {
  {"floatBitsToInt", floatbits<std::int32_t>},
  {"floatBitsToUint", floatbits<std::uint32_t>},
  {"intBitsToFloat", bitsfloat<false>},
  {"uintBitsToFloat", bitsfloat<true>},
  {"isinf", predicatewithquat<IsInf>},
  {"isnan", predicatewithquat<IsNan>},
  {"isnormal", glm_componentwise<IsNormal>},
  {"fpclassify", glm_componentwise<FpClassify>},
  {"isunordered", glm_componentwise<IsUnordered, 2>},
};

}  // namespace

const gLuaRows glm_classify_rows{rows};
