/*
** The packing functions outside the field table: GLM's packed float
** formats, a double as two words, RGBM colour, and the generic forms that
** take a number or a vector of any dimension.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <glm/gtc/packing.hpp>

#include "lua.h"
#include "lauxlib.h"

#include "lglm_base.hpp"
#include "lglm_labels.hpp"
#include "lglm_rows.hpp"
#include "lglm_values.hpp"
#include "module/lglm_families.hpp"


namespace {

/* GLM's packed float formats of a vector3 in 32 bits */
template <glm::uint32 (*F)(const glm::vec3 &)>
int packfloats (lua_State *L) {
  // F is a template argument, so each GLM function gets its own plain Lua C function. The unsigned
  // 32-bit result widens to a Lua integer that is never negative.
  lua_pushinteger(L, F(glm_checkvec<3>(L, 1)));
  return 1;
}

template <glm::vec3 (*F)(glm::uint32)>
int unpackfloats (lua_State *L) {
  std::uint32_t p;
  gLuaBase::ReadUInt(L, 1, p);
  return glm_pushvec<3>(L, F(p));
}

int packDouble2x32 (lua_State *L) {
  gVec<2> v = glm_checkvec<2>(L, 1);
  // Truncating to 64 bits first lets a word use the full unsigned range up to 2^32 - 1. The cast
  // then keeps the low 32 bits, so -1 becomes 0xFFFFFFFF.
  std::uint64_t low = static_cast<std::uint32_t>(glmconv::truncint64(v.x));
  std::uint64_t high = static_cast<std::uint32_t>(glmconv::truncint64(v.y));
  // x is the low word and y the high one: (0, 1072693248) has the high word 0x3FF00000 and yields
  // the double 1.0.
  std::uint64_t bits = low | (high << 32);
  double d;
  // Copies the bit pattern without numeric conversion. Reading the integer through a double
  // pointer would break the aliasing rules.
  std::memcpy(&d, &bits, sizeof d);
  lua_pushnumber(L, d);
  return 1;
}

int unpackDouble2x32 (lua_State *L) {
  double d;
  gLuaBase::ReadDouble(L, 1, d);
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  // The first cast keeps the low 32 bits and the shift brings down the high ones, in the x, y
  // order packDouble2x32 expects.
  return glm_pushvec<2>(L, gVec<2>(static_cast<float>(static_cast<std::uint32_t>(bits)),
                                   static_cast<float>(static_cast<std::uint32_t>(bits >> 32))));
}

int packRGBM (lua_State *L) {
  return glm_pushvec<4>(L, glm::packRGBM(glm_checkvec<3>(L, 1)));
}

int unpackRGBM (lua_State *L) {
  return glm_pushvec<3>(L, glm::unpackRGBM(glm_checkvec<4>(L, 1)));
}


/*
** The generic forms: a number through the number reader, or each
** component of a vector the same way, the codes carried as floats.
*/
struct HalfPack {
  static lua_Integer number (lua_State *L) {
    float f;
    gLuaBase::ReadFloat(L, 1, f);
    return glm::packHalf1x16(f);
  }
  // The lane flag is unused since half conversion has a single path, but genericpack passes it to
  // every form. The 16-bit codes become float components: 1.0 gives 15360.0, which is 0x3C00.
  template <int N>
  static gVec<N> vector (const gVec<N> &v, bool) { return gVec<N>(glm::packHalf<N>(v)); }
};

constexpr float kTwo64 = 18446744073709551616.0f;
constexpr double kTwo63 = 9223372036854775808.0;

/* round(clamp(x, 0, 1) * 2^64), halfway cases to even on four lanes */
std::uint64_t unormcode (float x, bool fourlanes) {
  // The operand order decides where a NaN goes: to 0 on four lanes, onward unchanged on the scalar
  // path.
  float c = fourlanes ? (x > 0.0f ? x : 0.0f) : (x < 0.0f ? 0.0f : x);
  c = fourlanes ? (c < 1.0f ? c : 1.0f) : (1.0f < c ? 1.0f : c);
  // Multiplying by a power of two only moves the exponent. The result has a fraction to round only
  // when it is below 2^23, that is for c under 2^-41.
  float scaled = c * kTwo64;
  return glmconv::truncuint64(fourlanes ? std::nearbyint(scaled) : std::round(scaled));
}

lua_Integer snormcode (double x) {
  double c = x < -1.0 ? -1.0 : x;
  c = 1.0 < c ? 1.0 : c;
  // Works in double so that a Lua number keeps its full precision: -0.5 gives -2^62.
  return glmconv::truncint64(std::round(c * kTwo63));
}

struct UnormPack {
  static lua_Integer number (lua_State *L) {
    float f;
    gLuaBase::ReadFloat(L, 1, f);
    // Lua integers are signed, so codes from 2^63 up show as negative: 0.5 scales to 2^63, the bit
    // pattern of the smallest Lua integer.
    return static_cast<lua_Integer>(unormcode(f, false));
  }
  template <int N>
  static gVec<N> vector (const gVec<N> &v, bool fourlanes) {
    gVec<N> r;
    for (int i = 0; i < N; i++)
      r[i] = static_cast<float>(unormcode(v[i], fourlanes));
    return r;
  }
};

struct SnormPack {
  static lua_Integer number (lua_State *L) {
    double d;
    gLuaBase::ReadDouble(L, 1, d);
    return snormcode(d);
  }
  // Each float component is widened to double for the conversion, and its code is then rounded to
  // the 24 significant bits a float holds.
  template <int N>
  static gVec<N> vector (const gVec<N> &v, bool) {
    gVec<N> r;
    for (int i = 0; i < N; i++)
      r[i] = static_cast<float>(snormcode(v[i]));
    return r;
  }
};

struct HalfUnpack {
  static lua_Number number (lua_State *L) {
    std::uint16_t h;
    gLuaBase::ReadUInt16(L, 1, h);
    return glm::unpackHalf1x16(h);
  }
  static float component (float c) {
    // The code arrives as a float, is truncated to an integer and cut to its low 16 bits, so
    // 15360.0 reads as 0x3C00 and returns 1.0.
    return glm::unpackHalf1x16(static_cast<std::uint16_t>(glmconv::truncint32(c)));
  }
};

struct UnormUnpack {
  // The reciprocal of 2^64 is exact in a float, so only the conversion of the code can round.
  static float value (std::uint64_t code) { return static_cast<float>(code) * (1.0f / kTwo64); }
  static lua_Number number (lua_State *L) {
    std::uint64_t code;
    gLuaBase::ReadUInt64(L, 1, code);
    return value(code);
  }
  static float component (float c) { return value(glmconv::truncuint64(c)); }
};

struct SnormUnpack {
  static double value (lua_Integer code) {
    double d = static_cast<double>(code) * (1.0 / kTwo63);
    return d < -1.0 ? -1.0 : (d > 1.0 ? 1.0 : d);
  }
  static lua_Number number (lua_State *L) {
    lua_Integer code;
    gLuaBase::ReadInteger(L, 1, code);
    return value(code);
  }
  static float component (float c) { return static_cast<float>(value(glmconv::truncint64(c))); }
};

// Form supplies number, which reads argument 1 from the stack itself, and vector, which takes the
// converted value. Booleans and strings go to the number reader, which decides whether they are
// acceptable.
template <typename Form>
int genericpack (lua_State *L) {
  const TValue *a = gLuaBase::Arg(L, 1);
  switch (ttypetag(a)) {
    case LUA_VFALSE: case LUA_VTRUE: case LUA_VNUMINT: case LUA_VNUMFLT:
    case LUA_VSHRSTR: case LUA_VLNGSTR:
      lua_pushinteger(L, Form::number(L));
      return 1;
    case LUA_VVECTOR2: return glm_pushvec<2>(L, Form::template vector<2>(glm_tovec<2>(a), false));
    case LUA_VVECTOR3: return glm_pushvec<3>(L, Form::template vector<3>(glm_tovec<3>(a), false));
    // Only vector4 passes true, which gives packUnorm the same NaN and halfway rules as the Four
    // rows of the format table.
    case LUA_VVECTOR4: return glm_pushvec<4>(L, Form::template vector<4>(glm_tovec<4>(a), true));
    default: gLuaBase::TypeError(L, 1, glmlabel::number_or_vector);
  }
}

template <typename Form>
int genericunpack (lua_State *L) {
  const TValue *a = gLuaBase::Arg(L, 1);
  switch (ttypetag(a)) {
    case LUA_VFALSE: case LUA_VTRUE: case LUA_VNUMINT: case LUA_VNUMFLT:
    case LUA_VSHRSTR: case LUA_VLNGSTR:
      lua_pushnumber(L, Form::number(L));
      return 1;
    case LUA_VVECTOR2: case LUA_VVECTOR3: case LUA_VVECTOR4:
      // Turns the runtime dimension into a compile-time N, so one lambda serves all three vector
      // sizes. The components are changed in the local v, and the argument stays as it was.
      return glm_withdim(vecdim(a), [&](auto N) {
        gVec<N> v = glm_tovec<N>(a);
        for (int i = 0; i < N; i++)
          v[i] = Form::component(v[i]);
        return glm_pushvec<N>(L, v);
      });
    default: gLuaBase::TypeError(L, 1, glmlabel::number_or_vector);
  }
}

constexpr gLuaRow rows[] = {
  {"packDouble2x32", packDouble2x32},
  {"unpackDouble2x32", unpackDouble2x32},
  {"packF2x11_1x10", packfloats<glm::packF2x11_1x10>},
  {"unpackF2x11_1x10", unpackfloats<glm::unpackF2x11_1x10>},
  {"packF3x9_E1x5", packfloats<glm::packF3x9_E1x5>},
  {"unpackF3x9_E1x5", unpackfloats<glm::unpackF3x9_E1x5>},
  {"packRGBM", packRGBM},
  {"unpackRGBM", unpackRGBM},
  {"packHalf", genericpack<HalfPack>},
  {"unpackHalf", genericunpack<HalfUnpack>},
  {"packUnorm", genericpack<UnormPack>},
  {"unpackUnorm", genericunpack<UnormUnpack>},
  {"packSnorm", genericpack<SnormPack>},
  {"unpackSnorm", genericunpack<SnormUnpack>},
};

}  // namespace

const gLuaRows glm_packing_special_rows{rows};
