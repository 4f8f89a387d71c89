/*
** The packers and unpackers of the field formats: one template pair over
** the rows of the format table. A component that is NaN or out of range
** for its integer conversion takes the binding core's truncation rule
** (the smallest integer of the width), then the field's low bits.
*/

#define LUA_CORE

#include "lprefix.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include <glm/gtc/packing.hpp>

#include "lua.h"
#include "lauxlib.h"

#include "lglm_base.hpp"
#include "lglm_labels.hpp"
#include "lglm_rows.hpp"
#include "lglm_values.hpp"
#include "module/lglm_families.hpp"
#include "packing/lglm_formats.hpp"


namespace {

using glmpack::Format;
using std::uint64_t;

// Builds the mask that keeps one field's code inside its own bits, so lowbits(10) is 1023. Width
// 64 is split off because shifting a 64-bit value by 64 is undefined in C++.
constexpr uint64_t lowbits (int width) {
  return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1u;
}

/* clamp to [lo, hi] as max then min, the NaN rule of the path */
float clampcomponent (float c, float lo, float hi, glmpack::Lanes lanes) {
  if (lanes == glmpack::Four) {
    // Every comparison with NaN is false, so c > lo picks lo here, while the scalar branch below
    // tests c < lo and hi < c and hands the NaN on. Swapping the operands would change what a NaN
    // packs to.
    c = c > lo ? c : lo;
    return c < hi ? c : hi;
  }
  c = c < lo ? lo : c;
  return hi < c ? hi : c;
}

/*
** The two roundings without a library call. Magnitudes of 2^23 and more
** are integers already (NaN passes through); below, adding and removing
** 2^23 rounds to nearest even in the default rounding mode.
*/
constexpr float kTwo23 = 8388608.0f;

float roundeven (float x) {
  float a = std::fabs(x);
  // The negated test is also true for NaN, which a plain a >= kTwo23 would let through.
  if (!(a < kTwo23))
    return x;
  // Floats from 2^23 up are 1 apart, so the addition itself rounds: 2.5 becomes 8388610 and
  // returns 2, 3.5 becomes 8388612 and returns 4. The two steps must not be folded together by
  // relaxed floating-point options. Working on the magnitude and restoring the sign keeps negative
  // inputs symmetric.
  return std::copysign((a + kTwo23) - kTwo23, x);
}

float roundaway (float x) {
  if (!(std::fabs(x) < kTwo23))
    return x;
  // The cast is defined because the magnitude is below 2^23. It drops the fraction toward zero, so
  // 2.5 leaves 0.5 and gives 3, and -2.5 leaves -0.5 and gives -3.
  float t = static_cast<float>(static_cast<std::int32_t>(x));
  float fraction = x - t;
  if (fraction >= 0.5f)
    t += 1.0f;
  else if (fraction <= -0.5f)
    t -= 1.0f;
  return t;
}

template <int I>
uint64_t fieldcode (int i, float c) {
  constexpr const Format &f = glmpack::formats[I];
  switch (f.field) {
    case glmpack::Half:
      return glm::packHalf1x16(c);
    case glmpack::Int: case glmpack::Uint:
      // The 32-bit route cannot hold 3000000000, which packUint2x32 must accept, so that row is
      // marked wide.
      return f.wide ? static_cast<uint64_t>(glmconv::truncint64(c))
                    : static_cast<uint64_t>(static_cast<std::int64_t>(glmconv::truncint32(c)));
    default: {
      float lo = f.field == glmpack::Snorm ? -1.0f : 0.0f;
      // A NaN in packSnorm4x8 clamps to -1, scales to -127 and leaves the field 0x81. In
      // packSnorm2x8 it reaches the truncation as NaN, whose smallest 32-bit integer has eight
      // zero low bits, so the field is 0.
      float scaled = clampcomponent(c, lo, 1.0f, f.lanes) * f.scales[i];
      float rounded = f.lanes == glmpack::Four ? roundeven(scaled) : roundaway(scaled);
      return static_cast<uint64_t>(static_cast<std::int64_t>(glmconv::truncint32(rounded)));
    }
  }
}

template <int I>
float fieldvalue (int i, uint64_t bits) {
  constexpr const Format &f = glmpack::formats[I];
  int width = f.widths[i];
  bool signedfield = f.field == glmpack::Snorm || f.field == glmpack::Int;
  std::int64_t v = static_cast<std::int64_t>(bits);
  // Copies the field's top bit into all higher bits: the 8-bit code 0x81 becomes -127.
  if (signedfield && width < 64 && ((bits >> (width - 1)) & 1u))
    v = static_cast<std::int64_t>(bits | ~lowbits(width));
  switch (f.field) {
    case glmpack::Half:
      return glm::unpackHalf1x16(static_cast<glm::uint16>(bits));
    case glmpack::Int:
      return static_cast<float>(v);
    case glmpack::Uint:
      return static_cast<float>(bits);
    case glmpack::Unorm:
      return static_cast<float>(bits) * (1.0f / f.scales[i]);
    default:
      // The lowest code lies just past the scale: -128 / 127 is about -1.008, which the clamp
      // brings back to -1.
      return glm::clamp(static_cast<float>(v) * (1.0f / f.scales[i]), -1.0f, 1.0f);
  }
}

template <int I>
int packformat (lua_State *L) {
  constexpr const Format &f = glmpack::formats[I];
  constexpr int dim = glmpack::formats[I].dim;
  float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if constexpr (dim == 1)
    gLuaBase::ReadFloat(L, 1, c[0]);
  else {
    glm_checkvectag(L, 1, glm_vectag(dim));
    const float *v = vvalue(gLuaBase::Arg(L, 1));
    for (int i = 0; i < f.dim; i++)
      c[i] = v[i];
  }
  uint64_t packed = 0;
  int shift = 0;
  for (int i = 0; i < f.dim; i++) {
    // Masking must come before the shift, or the high ones of a negative code would overwrite
    // later fields. For packInt2x8, (-1, 2) gives 0xFF | 0x200 = 767.
    packed |= (fieldcode<I>(i, c[i]) & lowbits(f.widths[i])) << shift;
    shift += f.widths[i];
  }
  constexpr int total = glmpack::totalbits(glmpack::formats[I]);
  if (f.extend == glmpack::Sign && total < 64 && ((packed >> (total - 1)) & 1u))
    packed |= ~lowbits(total);
  lua_pushinteger(L, static_cast<lua_Integer>(packed));
  return 1;
}

uint64_t readpacked (lua_State *L, glmpack::Reader reader) {
  switch (reader) {
    case glmpack::ReadUInt8: { std::uint8_t v; gLuaBase::ReadUInt8(L, 1, v); return v; }
    case glmpack::ReadUInt16: { std::uint16_t v; gLuaBase::ReadUInt16(L, 1, v); return v; }
    case glmpack::ReadUInt: { std::uint32_t v; gLuaBase::ReadUInt(L, 1, v); return v; }
    case glmpack::ReadInt: {
      std::int32_t v;
      gLuaBase::ReadInt(L, 1, v);
      return static_cast<std::uint32_t>(v);
    }
    case glmpack::ReadUInt64: { uint64_t v; gLuaBase::ReadUInt64(L, 1, v); return v; }
    default: {
      lua_Integer v;
      gLuaBase::ReadInteger(L, 1, v);
      return static_cast<uint64_t>(v);
    }
  }
}

template <int I>
int unpackformat (lua_State *L) {
  constexpr const Format &f = glmpack::formats[I];
  constexpr int dim = glmpack::formats[I].dim;
  uint64_t packed = readpacked(L, f.reader);
  gVec<4> v(0.0f);
  int shift = 0;
  for (int i = 0; i < f.dim; i++) {
    v[i] = fieldvalue<I>(i, (packed >> shift) & lowbits(f.widths[i]));
    shift += f.widths[i];
  }
  if constexpr (dim == 1) {
    lua_pushnumber(L, v[0]);
    return 1;
  }
  else
    return glm_pushvec<dim>(L, gVec<dim>(v));
}

template <std::size_t... I>
constexpr auto formatrows (std::index_sequence<I...>) {
  // Even positions register packers and odd ones unpackers, so position 7 is the unpacker of row
  // 3, unpackSnorm2x8. Only the packer goes through packerof, so a row with packas still reads
  // with its own field type.
  return std::array<gLuaRow, sizeof...(I)>{{
    (I % 2 == 0 ? gLuaRow{glmpack::formats[I / 2].pack, packformat<glmpack::packerof(I / 2)>}
                : gLuaRow{glmpack::formats[I / 2].unpack, unpackformat<I / 2>})...}};
}

constexpr auto rows = formatrows(std::make_index_sequence<2 * glmpack::formatcount>{});

}  // namespace

const gLuaRows glm_packing_format_rows{rows};
