/*
** The sixteen bit functions. Fourteen share one dispatch: integers and
** strings take the number form (64-bit patterns in, an integer out),
** vectors the vector form (each component converted to a 64-bit pattern,
** the same operation applied, converted back to a float). The operation
** and how its arguments read are the only parameters.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cstdint>

#include "lua.h"
#include "lauxlib.h"

#include "bits/lglm_bitops.hpp"
#include "lglm_base.hpp"
#include "lglm_labels.hpp"
#include "lglm_rows.hpp"
#include "lglm_values.hpp"
#include "module/lglm_families.hpp"


namespace {

using glmbits::u64;
using glmbits::i32;

// A signed component is truncated as a signed value and then reinterpreted, so -1.0 becomes a
// pattern with all 64 bits set.
u64 fromcomponent (float f, bool signedx) {
  return signedx ? static_cast<u64>(glmconv::truncint64(f)) : glmconv::truncuint64(f);
}

// Back decides how bit 63 reads: a pattern with all 64 bits set comes back as -1.0 for Signed and
// as 2^64 otherwise. A float holds 24 significant bits, so larger results can be rounded.
float tocomponent (u64 r, glmbits::Back back) {
  return back == glmbits::Back::Signed ? static_cast<float>(static_cast<std::int64_t>(r))
                                       : static_cast<float>(r);
}

template <typename Op>
int numberform (lua_State *L) {
  // second stays zero for an operation that takes none, which lets each Op be called the same way,
  // as apply(x, second, scalars).
  u64 x = 0, second = 0;
  if constexpr (Op::signedx) {
    lua_Integer i;
    gLuaBase::ReadInteger(L, 1, i);
    x = static_cast<u64>(i);
  }
  else
    gLuaBase::ReadUInt64(L, 1, x);
  // pos moves past argument 2 only when the operation has a second operand, so the scalars start
  // at argument 3 then and at argument 2 otherwise.
  int pos = 2;
  if constexpr (Op::second == glmbits::Second::Value)
    gLuaBase::ReadUInt64(L, pos++, second);
  else if constexpr (Op::second == glmbits::Second::Count) {
    i32 n;
    gLuaBase::ReadInt(L, pos++, n);
    // Passing through 32 unsigned bits keeps the sign from spreading: a count of -1 becomes
    // 0xFFFFFFFF, not 64 set bits.
    second = static_cast<u64>(static_cast<std::uint32_t>(n));
  }
  // There is room for two scalars: an Op with a larger scalars count would write past this array,
  // here and in vectorform.
  i32 scalars[2] = {0, 0};
  for (int k = 0; k < Op::scalars; k++)
    gLuaBase::ReadInt(L, pos + k, scalars[k]);
  // Op::back plays no part here: the pattern is reinterpreted, so a result with bit 63 set reaches
  // Lua as a negative integer.
  lua_pushinteger(L, static_cast<lua_Integer>(Op::apply(x, second, scalars)));
  return 1;
}

template <typename Op, int N>
int vectorform (lua_State *L, const TValue *a) {
  const float *second = nullptr;
  int pos = 2;
  if constexpr (Op::second != glmbits::Second::None) {
    // The second operand must be a vector of the same dimension as the first, because the loop
    // reads N floats through second; a number is not spread over the components.
    glm_checkvectag(L, 2, glm_vectag(N));
    second = vvalue(gLuaBase::Arg(L, 2));
    pos = 3;
  }
  i32 scalars[2] = {0, 0};
  // The scalars are read once as integers and shared by all N components, unlike the second
  // operand, which supplies one value per component.
  for (int k = 0; k < Op::scalars; k++)
    gLuaBase::ReadInt(L, pos + k, scalars[k]);
  gVec<N> result;
  const float *x = vvalue(a);
  for (int i = 0; i < N; i++) {
    u64 s = 0;
    if constexpr (Op::second == glmbits::Second::Value)
      s = glmconv::truncuint64(second[i]);
    else if constexpr (Op::second == glmbits::Second::Count)
      s = static_cast<u64>(static_cast<std::uint32_t>(glmconv::truncint32(second[i])));
    result[i] = tocomponent(Op::apply(fromcomponent(x[i], Op::signedx), s, scalars), Op::back);
  }
  return glm_pushvec<N>(L, result);
}

template <typename Op>
int bitfunction (lua_State *L) {
  const TValue *a = gLuaBase::Arg(L, 1);
  // The tag of argument 1 alone picks the form. Booleans go with the numbers, and a tag outside
  // these cases, such as nil or a table, ends in the type error.
  switch (ttypetag(a)) {
    case LUA_VFALSE: case LUA_VTRUE: case LUA_VNUMINT: case LUA_VNUMFLT:
    case LUA_VSHRSTR: case LUA_VLNGSTR:
      return numberform<Op>(L);
    case LUA_VVECTOR2: return vectorform<Op, 2>(L, a);
    case LUA_VVECTOR3: return vectorform<Op, 3>(L, a);
    case LUA_VVECTOR4: return vectorform<Op, 4>(L, a);
    default: gLuaBase::TypeError(L, 1, glmlabel::number_or_vector);
  }
}


/* two or three 32-bit values, or four 16-bit values, by the argument count */
int bitfieldInterleave (lua_State *L) {
  int k = lua_gettop(L);
  u64 values[4] = {0, 0, 0, 0};
  if (k == 2 || k == 3) {
    for (int j = 0; j < k; j++) {
      std::uint32_t v;
      gLuaBase::ReadUInt(L, j + 1, v);
      values[j] = v;
    }
  }
  else if (k == 4) {
    // Four values share the 64 result bits, which leaves 16 for each.
    for (int j = 0; j < k; j++) {
      std::uint16_t v;
      gLuaBase::ReadUInt16(L, j + 1, v);
      values[j] = v;
    }
  }
  else
    return luaL_error(L, "interleave expects {uint32_t, uint32_t}, {uint32_t, uint32_t, uint32_t}, "
                         "or {uint16_t, uint16_t, uint16_t, uint16_t}");
  lua_pushinteger(L, static_cast<lua_Integer>(glmbits::interleave(values, k)));
  return 1;
}


/* the even bits to x, the odd bits to y */
int bitfieldDeinterleave (lua_State *L) {
  u64 v;
  gLuaBase::ReadUInt64(L, 1, v);
  std::uint32_t x = 0, y = 0;
  // Bit 2i of v lands in bit i of x and bit 2i + 1 in bit i of y. For v = 6 (binary 110), bit 1
  // gives y = 1 and bit 2 gives x = 2.
  for (int i = 0; i < 32; i++) {
    x |= static_cast<std::uint32_t>((v >> (2 * i)) & 1u) << i;
    y |= static_cast<std::uint32_t>((v >> (2 * i + 1)) & 1u) << i;
  }
  return glm_pushvec<2>(L, gVec<2>(static_cast<float>(x), static_cast<float>(y)));
}


constexpr gLuaRow rows[] = {
  {"bitCount", bitfunction<glmbits::BitCount>},
  {"bitfieldExtract", bitfunction<glmbits::BitfieldExtract>},
  {"bitfieldInsert", bitfunction<glmbits::BitfieldInsert>},
  {"bitfieldReverse", bitfunction<glmbits::BitfieldReverse>},
  {"findLSB", bitfunction<glmbits::FindLSB>},
  {"findMSB", bitfunction<glmbits::FindMSB>},
  {"findNSB", bitfunction<glmbits::FindNSB>},
  {"bitfieldDeinterleave", bitfieldDeinterleave},
  {"bitfieldFillOne", bitfunction<glmbits::BitfieldFillOne>},
  {"bitfieldFillZero", bitfunction<glmbits::BitfieldFillZero>},
  {"bitfieldInterleave", bitfieldInterleave},
  {"bitfieldRotateLeft", bitfunction<glmbits::BitfieldRotateLeft>},
  {"bitfieldRotateRight", bitfunction<glmbits::BitfieldRotateRight>},
  {"mask", bitfunction<glmbits::Mask>},
  {"highestBitValue", bitfunction<glmbits::HighestBitValue>},
  {"lowestBitValue", bitfunction<glmbits::LowestBitValue>},
};

/* registered once more among the scalar families */
constexpr gLuaRow repeated[] = {
  {"highestBitValue", bitfunction<glmbits::HighestBitValue>},
  {"lowestBitValue", bitfunction<glmbits::LowestBitValue>},
};

}  // namespace

const gLuaRows glm_bits_rows{rows};
const gLuaRows glm_bits_repeated_rows{repeated};
