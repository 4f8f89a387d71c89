/*
** Multiples, powers of two and integer rounding. The unsigned group reads
** 64-bit patterns and wraps; a multiple of 0 there raises "zero" on
** argument 2 (an unsigned remainder by zero has no value), as the signed
** group already does. The signed-or-float group keeps integer pairs in
** integers, computed in unsigned arithmetic so that nothing overflows.
*/

#define LUA_CORE

#include "lprefix.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

using u64 = std::uint64_t;
template <int N> using Unsigned = std::array<u64, N>;

bool ispoweroftwo (u64 v) { return (v & (v - 1)) == 0; }

/* 1 shifted to the highest set bit of a value that is no power of two */
u64 highestbit (u64 v) { return u64(1) << (63 - std::countl_zero(v)); }

struct NextMultiple { static u64 apply (u64 v, u64 m) { u64 t = v - 1; return t + (m - t % m); } };
struct PrevMultiple { static u64 apply (u64 v, u64 m) { return v - v % m; } };

struct NextPowerOfTwo {
  static u64 apply (u64 v) {
    u64 t = v - 1;
    for (int shift = 1; shift <= 32; shift <<= 1)
      t |= t >> shift;
    return t + 1;
  }
};
struct PrevPowerOfTwo { static u64 apply (u64 v) { return ispoweroftwo(v) ? v : highestbit(v); } };
struct RoundPowerOfTwo {
  static u64 apply (u64 v) {
    if (ispoweroftwo(v))
      return v;
    u64 prev = highestbit(v), next = prev << 1;
    return (next - v) < (v - prev) ? next : prev;
  }
};

u64 readmultiple (lua_State *L) {
  u64 m;
  gLuaBase::ReadUInt64(L, 2, m);
  if (m == 0)
    gLuaBase::ArgError(L, 2, "zero");
  return m;
}

u64 component (float c) { return glmconv::truncuint64(c); }

template <int N>
gVec<N> tofloats (const Unsigned<N> &u) {
  gVec<N> v;
  for (int i = 0; i < N; i++)
    v[i] = static_cast<float>(u[i]);
  return v;
}

template <int N>
Unsigned<N> components (lua_State *L, int pos) {
  gVec<N> v = glm_checkvec<N>(L, pos);
  Unsigned<N> u;
  for (int i = 0; i < N; i++)
    u[i] = component(v[i]);
  return u;
}

int isMultiple (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      u64 v;
      gLuaBase::ReadUInt64(L, 1, v);
      lua_pushboolean(L, v % readmultiple(L) == 0);
      return 1;
    },
    [&](auto N) {
      auto u = components<N>(L, 1);
      u64 m = readmultiple(L);
      gBVec<N> b;
      for (int i = 0; i < N; i++)
        b[i] = u[i] % m == 0;
      return glm_pushflags<N>(L, b);
    });
}

int isPowerOfTwo (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      u64 v;
      gLuaBase::ReadUInt64(L, 1, v);
      lua_pushboolean(L, ispoweroftwo(v));
      return 1;
    },
    [&](auto N) {
      auto u = components<N>(L, 1);
      gBVec<N> b;
      for (int i = 0; i < N; i++)
        b[i] = ispoweroftwo(u[i]);
      return glm_pushflags<N>(L, b);
    });
}

/* a multiple for every component (a Lua integer) or one per component */
template <typename Op>
int multiple (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      u64 v;
      gLuaBase::ReadUInt64(L, 1, v);
      lua_pushinteger(L, static_cast<lua_Integer>(Op::apply(v, readmultiple(L))));
      return 1;
    },
    [&](auto N) {
      auto u = components<N>(L, 1);
      Unsigned<N> m;
      if (ttisinteger(gLuaBase::Arg(L, 2)))
        m.fill(readmultiple(L));
      else
        m = components<N>(L, 2);
      for (int i = 0; i < N; i++) {
        if (m[i] == 0)
          gLuaBase::ArgError(L, 2, "zero");
        u[i] = Op::apply(u[i], m[i]);
      }
      return glm_pushvec<N>(L, tofloats<N>(u));
    });
}

template <typename Op>
int poweroftwo (lua_State *L) {
  return glm_dispatch(L,
    [&] {
      u64 v;
      gLuaBase::ReadUInt64(L, 1, v);
      lua_pushinteger(L, static_cast<lua_Integer>(Op::apply(v)));
      return 1;
    },
    [&](auto N) {
      auto u = components<N>(L, 1);
      for (int i = 0; i < N; i++)
        u[i] = Op::apply(u[i]);
      return glm_pushvec<N>(L, tofloats<N>(u));
    });
}

/* GLM's rounding to multiples: signed integers (in wrapping arithmetic, %
   truncating) and the fmod form of doubles and floats */
struct CeilMultiple {
  static u64 integer (u64 s, lua_Integer m) {
    if (static_cast<lua_Integer>(s) > 0) {
      u64 t = s - 1;
      return t + (m - static_cast<u64>(static_cast<lua_Integer>(t) % m));
    }
    /* s + (-s) % m, with (-s) % m taken as -(s % m): -s overflows for
       the smallest integer, s % m never does */
    return s - static_cast<u64>(static_cast<lua_Integer>(s) % m);
  }
  template <typename T> static T apply (T s, T m) {
    return s > T(0) ? s + (m - std::fmod(s, m)) : s + std::fmod(-s, m);
  }
};
struct FloorMultiple {
  static u64 integer (u64 s, lua_Integer m) {
    if (static_cast<lua_Integer>(s) >= 0)
      return s - static_cast<u64>(static_cast<lua_Integer>(s) % m);
    u64 t = s + 1;
    return t - static_cast<u64>(static_cast<lua_Integer>(t) % m) - m;
  }
  template <typename T> static T apply (T s, T m) {
    return s >= T(0) ? s - std::fmod(s, m) : s - std::fmod(s, m) - m;
  }
};
struct RoundMultiple {
  static u64 integer (u64 s, lua_Integer m) { return FloorMultiple::integer(s, m); }
  template <typename T> static T apply (T s, T m) {
    if (s >= T(0))
      return s - std::fmod(s, m);
    T t = s + T(1);
    return t - std::fmod(t, m) - m;
  }
};

template <typename Op>
int signedmultiple (lua_State *L) {
  lua_Integer s, m;
  if (glm_integerdivision(L, s, m)) {
    lua_pushinteger(L, m == -1 ? 0 : static_cast<lua_Integer>(Op::integer(static_cast<u64>(s), m)));
    return 1;
  }
  return glm_componentwise<Op, 2>(L);
}

struct Snap {
  template <typename T> static T apply (T x, T step) {
    return step != T(0) ? std::floor(x / step + T(0.5)) * step : x;
  }
};

/* x + 0.5 truncated into 32 signed bits, or into 64 bits whose low 32
   are read unsigned (NaN and out of range by the binding core's rule): an
   integer for a number, its float in a component */
struct IRound { template <typename T> static lua_Integer apply (T x) { return glmconv::truncint32(x + T(0.5)); } };
struct URound {
  template <typename T> static lua_Integer apply (T x) { return static_cast<std::uint32_t>(glmconv::truncint64(x + T(0.5))); }
};

constexpr gLuaRow rows[] = {
  {"isMultiple", isMultiple},
  {"isPowerOfTwo", isPowerOfTwo},
  {"nextMultiple", multiple<NextMultiple>},
  {"nextPowerOfTwo", poweroftwo<NextPowerOfTwo>},
  {"prevMultiple", multiple<PrevMultiple>},
  {"prevPowerOfTwo", poweroftwo<PrevPowerOfTwo>},
  {"iround", glm_componentwise<IRound>},
  {"uround", glm_componentwise<URound>},
  {"ceilMultiple", signedmultiple<CeilMultiple>},
  {"ceilPowerOfTwo", poweroftwo<NextPowerOfTwo>},
  {"floorMultiple", signedmultiple<FloorMultiple>},
  {"floorPowerOfTwo", poweroftwo<PrevPowerOfTwo>},
  {"roundMultiple", signedmultiple<RoundMultiple>},
  {"roundPowerOfTwo", poweroftwo<RoundPowerOfTwo>},
  {"snap", glm_componentwise<Snap, 2>},
};

}  // namespace

const gLuaRows glm_multiples_rows{rows};
