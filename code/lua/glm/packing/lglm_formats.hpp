/*
** The field formats of the packing functions, transcribed as data: which
** argument a packer takes, the width and scale of each field (x lowest),
** what a field holds, how the scaled value rounds, how the packed value
** sits in the 64-bit Lua integer and how the unpacker reads it. One pair
** of template functions packs and unpacks every row.
*/

#ifndef lglm_formats_hpp
#define lglm_formats_hpp

namespace glmpack {

/* what a field holds */
enum class Field { Unorm, Snorm, Int, Uint, Half };

/*
** How a normalised component is clamped and rounded: the four-lane path
** of vector4 arguments (a NaN clamps to the lower bound, halfway cases go
** to even) or the scalar path (a NaN passes the clamp, halfway cases go
** away from zero).
*/
enum class Lanes { Scalar, Four };

/* the packed value as a Lua integer: zero- or sign-extended, or all 64 bits */
enum class Extend { Zero, Sign };

/* the reader of an unpacker's argument */
enum class Reader { ReadUInt8, ReadUInt16, ReadUInt, ReadInt, ReadUInt64, ReadInteger };

struct Format {
  const char *pack;
  const char *unpack;
  int dim;  /* 1: a number; else the vector dimension */
  Field field;
  int widths[4];
  float scales[4];
  Lanes lanes;
  bool wide;  /* integer components truncate in 64 bits, not 32 */
  Extend extend;
  Reader reader;
  const char *packas;  /* the row whose packer this row shares, or null */
};

using enum Field;
using enum Lanes;
using enum Extend;
using enum Reader;

inline constexpr Format formats[] = {
  /* normalised */
  {"packUnorm1x8", "unpackUnorm1x8", 1, Unorm, {8}, {255}, Scalar, false, Zero, ReadUInt8, nullptr},
  {"packSnorm1x8", "unpackSnorm1x8", 1, Snorm, {8}, {127}, Scalar, false, Zero, ReadUInt8, nullptr},
  {"packUnorm2x8", "unpackUnorm2x8", 2, Unorm, {8, 8}, {255, 255}, Scalar, false, Zero, ReadUInt16, nullptr},
  {"packSnorm2x8", "unpackSnorm2x8", 2, Snorm, {8, 8}, {127, 127}, Scalar, false, Zero, ReadUInt16, nullptr},
  {"packUnorm4x8", "unpackUnorm4x8", 4, Unorm, {8, 8, 8, 8}, {255, 255, 255, 255}, Four, false, Zero, ReadUInt, nullptr},
  {"packSnorm4x8", "unpackSnorm4x8", 4, Snorm, {8, 8, 8, 8}, {127, 127, 127, 127}, Four, false, Zero, ReadUInt, nullptr},
  {"packUnorm1x16", "unpackUnorm1x16", 1, Unorm, {16}, {65535}, Scalar, false, Zero, ReadUInt16, nullptr},
  {"packSnorm1x16", "unpackSnorm1x16", 1, Snorm, {16}, {32767}, Scalar, false, Zero, ReadUInt16, nullptr},
  {"packUnorm2x16", "unpackUnorm2x16", 2, Unorm, {16, 16}, {65535, 65535}, Scalar, false, Zero, ReadUInt, nullptr},
  {"packSnorm2x16", "unpackSnorm2x16", 2, Snorm, {16, 16}, {32767, 32767}, Scalar, false, Zero, ReadUInt, nullptr},
  {"packUnorm4x16", "unpackUnorm4x16", 4, Unorm, {16, 16, 16, 16}, {65535, 65535, 65535, 65535}, Four, false, Zero, ReadUInt64, nullptr},
  {"packSnorm4x16", "unpackSnorm4x16", 4, Snorm, {16, 16, 16, 16}, {32767, 32767, 32767, 32767}, Four, false, Zero, ReadUInt64, nullptr},
  {"packUnorm3x10_1x2", "unpackUnorm3x10_1x2", 4, Unorm, {10, 10, 10, 2}, {1023, 1023, 1023, 3}, Four, false, Zero, ReadUInt, nullptr},
  {"packSnorm3x10_1x2", "unpackSnorm3x10_1x2", 4, Snorm, {10, 10, 10, 2}, {511, 511, 511, 1}, Four, false, Zero, ReadUInt, nullptr},
  {"packUnorm2x4", "unpackUnorm2x4", 2, Unorm, {4, 4}, {15, 15}, Scalar, false, Zero, ReadUInt8, nullptr},
  {"packUnorm4x4", "unpackUnorm4x4", 4, Unorm, {4, 4, 4, 4}, {15, 15, 15, 15}, Four, false, Zero, ReadUInt16, nullptr},
  {"packUnorm1x5_1x6_1x5", "unpackUnorm1x5_1x6_1x5", 3, Unorm, {5, 6, 5}, {31, 63, 31}, Scalar, false, Zero, ReadUInt16, nullptr},
  {"packUnorm3x5_1x1", "unpackUnorm3x5_1x1", 4, Unorm, {5, 5, 5, 1}, {31, 31, 31, 1}, Four, false, Zero, ReadUInt16, nullptr},
  {"packUnorm2x3_1x2", "unpackUnorm2x3_1x2", 3, Unorm, {3, 3, 2}, {7, 7, 3}, Scalar, false, Zero, ReadUInt8, nullptr},
  /* integer */
  {"packInt2x8", "unpackInt2x8", 2, Int, {8, 8}, {}, Scalar, false, Sign, ReadUInt16, nullptr},
  {"packUint2x8", "unpackUint2x8", 2, Uint, {8, 8}, {}, Scalar, false, Zero, ReadUInt16, nullptr},
  {"packInt4x8", "unpackInt4x8", 4, Int, {8, 8, 8, 8}, {}, Scalar, false, Sign, ReadInt, nullptr},
  {"packUint4x8", "unpackUint4x8", 4, Uint, {8, 8, 8, 8}, {}, Scalar, false, Zero, ReadUInt, nullptr},
  {"packInt2x16", "unpackInt2x16", 2, Int, {16, 16}, {}, Scalar, false, Sign, ReadInt, nullptr},
  {"packUint2x16", "unpackUint2x16", 2, Uint, {16, 16}, {}, Scalar, false, Zero, ReadUInt, nullptr},
  {"packInt4x16", "unpackInt4x16", 4, Int, {16, 16, 16, 16}, {}, Scalar, false, Zero, ReadInteger, nullptr},
  {"packUint4x16", "unpackUint4x16", 4, Uint, {16, 16, 16, 16}, {}, Scalar, false, Zero, ReadUInt64, "packInt4x16"},
  {"packInt2x32", "unpackInt2x32", 2, Int, {32, 32}, {}, Scalar, false, Zero, ReadInteger, nullptr},
  {"packUint2x32", "unpackUint2x32", 2, Uint, {32, 32}, {}, Scalar, true, Zero, ReadUInt64, nullptr},
  {"packI3x10_1x2", "unpackI3x10_1x2", 4, Int, {10, 10, 10, 2}, {}, Scalar, false, Zero, ReadUInt, nullptr},
  {"packU3x10_1x2", "unpackU3x10_1x2", 4, Uint, {10, 10, 10, 2}, {}, Scalar, true, Zero, ReadUInt, nullptr},
  /* half floats */
  {"packHalf1x16", "unpackHalf1x16", 1, Half, {16}, {}, Scalar, false, Zero, ReadUInt16, nullptr},
  {"packHalf2x16", "unpackHalf2x16", 2, Half, {16, 16}, {}, Scalar, false, Zero, ReadUInt, nullptr},
  {"packHalf4x16", "unpackHalf4x16", 4, Half, {16, 16, 16, 16}, {}, Scalar, false, Zero, ReadUInt64, nullptr},
};

inline constexpr int formatcount = sizeof formats / sizeof formats[0];

constexpr bool sameword (const char *a, const char *b) {
  while (*a != '\0' && *a == *b) {
    a++;
    b++;
  }
  return *a == *b;
}

/* the row whose packer row 'i' registers */
constexpr int packerof (int i) {
  if (formats[i].packas == nullptr)
    return i;
  for (int k = 0; k < formatcount; k++) {
    if (sameword(formats[k].pack, formats[i].packas))
      return k;
  }
  return i;
}

constexpr int totalbits (const Format &f) {
  int n = 0;
  for (int i = 0; i < f.dim; i++)
    n += f.widths[i];
  return n;
}

}  // namespace glmpack

#endif
