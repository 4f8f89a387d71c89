/*
** float_distance, next_float and prev_float: distances and walks on the
** grid of representable values, in double precision for numbers and in
** single precision per vector component. A walk of n steps equals n
** nextafter steps toward the target (the largest finite value for
** next_float, the smallest positive normal for prev_float), computed on
** the ordered bit patterns at once, so a count of two billion costs no
** more than one step.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

template <typename T>
using Bits = std::conditional_t<sizeof(T) == 8, std::int64_t, std::int32_t>;
template <typename T>
using UBits = std::make_unsigned_t<Bits<T>>;

template <typename T>
Bits<T> bitsof (T x) {
  Bits<T> b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

template <typename T>
T ofbits (Bits<T> b) {
  T x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

/* position on the ordered line: -0.0 and +0.0 at 0, negatives below */
template <typename T>
std::int64_t position (T x) {
  Bits<T> b = bitsof(x);
  if (b >= 0)
    return b;
  return -static_cast<std::int64_t>(b & std::numeric_limits<Bits<T>>::max());
}

/* the value at a position reached from below (0 from below is -0.0) */
template <typename T>
T atposition (std::int64_t p, bool frombelow) {
  if (p > 0 || (p == 0 && !frombelow))
    return ofbits<T>(static_cast<Bits<T>>(p));
  return ofbits<T>(static_cast<Bits<T>>(static_cast<UBits<T>>(-p) | (UBits<T>(1) << (sizeof(T) * 8 - 1))));
}

/* 'count' nextafter steps from x toward the positive 'target' */
template <typename T>
T walk (T x, std::int32_t count, T target) {
  if (count <= 0 || x != x)
    return x;
  std::int64_t p = position(x), t = position(target);
  if (p > t)
    return atposition<T>(p - count < t ? t : p - count, false);
  if (p == t)
    return x;
  std::int64_t r = p + count > t ? t : p + count;
  return atposition<T>(r, std::signbit(x) || p < 0);
}

template <typename T> T largest () { return std::numeric_limits<T>::max(); }
template <typename T> T smallestnormal () { return std::numeric_limits<T>::min(); }

/* |bits(x) - bits(y)| in the width of the patterns */
template <typename T>
UBits<T> distance (T x, T y) {
  UBits<T> d = static_cast<UBits<T>>(bitsof(x)) - static_cast<UBits<T>>(bitsof(y));
  return static_cast<Bits<T>>(d) < 0 ? UBits<T>(0) - d : d;
}

int float_distance (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      double x, y;
      gLuaBase::ReadDouble(L, 1, x);
      gLuaBase::ReadDouble(L, 2, y);
      lua_pushinteger(L, static_cast<lua_Integer>(distance(x, y)));
      return 1;
    },
    [&](auto N) {
      gVec<N> x = glm_tovec<N>(gLuaBase::Arg(L, 1)), y = glm_checkvec<N>(L, 2);
      for (int i = 0; i < N; i++)
        x[i] = static_cast<float>(distance(x[i], y[i]));
      return glm_pushvec<N>(L, x);
    });
}

template <bool Next>
int step (lua_State *L) {
  bool counted = glm_present(L, 2);
  return glm_dispatch(L,
    [&] {
      double x;
      std::int32_t count = 1;
      gLuaBase::ReadDouble(L, 1, x);
      if (counted)
        gLuaBase::ReadInt(L, 2, count);
      lua_pushnumber(L, walk(x, count, Next ? largest<double>() : smallestnormal<double>()));
      return 1;
    },
    [&](auto N) {
      gVec<N> x = glm_tovec<N>(gLuaBase::Arg(L, 1));
      std::int32_t counts[4] = {1, 1, 1, 1};
      if (counted && ttisinteger(gLuaBase::Arg(L, 2))) {
        gLuaBase::ReadInt(L, 2, counts[0]);
        counts[1] = counts[2] = counts[3] = counts[0];
      }
      else if (counted) {
        gVec<N> c = glm_checkvec<N>(L, 2);
        for (int i = 0; i < N; i++)
          counts[i] = glmconv::truncint32(c[i]);
      }
      for (int i = 0; i < N; i++)
        x[i] = walk(x[i], counts[i], Next ? largest<float>() : smallestnormal<float>());
      return glm_pushvec<N>(L, x);
    });
}

constexpr gLuaRow rows[] = {
  {"float_distance", float_distance},
  {"next_float", step<true>},
  {"prev_float", step<false>},
};

}  // namespace

const gLuaRows glm_neighbour_rows{rows};
