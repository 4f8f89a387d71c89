/*
** The bit operations on 64-bit patterns, one small type each. Shift
** amounts and counts are masked to the width explicitly, so no shift by
** the full width or more ever reaches the compiler: the results for
** offsets, counts and shifts outside 0 to 63 are the defined ones below.
*/

#ifndef lglm_bitops_hpp
#define lglm_bitops_hpp

#include <bit>
#include <cstdint>


namespace glmbits {

using u64 = std::uint64_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;

/* a 32-bit mask with its bit 31 copied into bits 32 to 63 */
constexpr u64 widen (u32 m) {
  return static_cast<u64>(static_cast<std::int64_t>(static_cast<i32>(m)));
}

constexpr u64 shl (u64 v, i32 s) { return v << (static_cast<u32>(s) & 63u); }
constexpr u64 shr (u64 v, i32 s) { return v >> (static_cast<u32>(s) & 63u); }

/* (1 << (c mod 32)) - 1 below 32 (negative counts too), else all bits */
constexpr u32 extractmask (i32 c) {
  return c < 32 ? (u32{1} << (static_cast<u32>(c) & 31u)) - 1u : ~u32{0};
}

/* (1 << c) - 1 for c from 0 to 31 taken as unsigned, else all bits */
constexpr u32 fillmask (i32 c) {
  return static_cast<u32>(c) < 32u ? (u32{1} << static_cast<u32>(c)) - 1u : ~u32{0};
}

constexpr u32 shl32 (u32 m, i32 s) { return m << (static_cast<u32>(s) & 31u); }

/* what the vector form converts back: the pattern read as unsigned or signed */
enum class Back { Unsigned, Signed };
/* what a second argument is: none, a value like the first, or a count */
enum class Second { None, Value, Count };

/* how an operation's arguments read and its result converts back */
template <Second S, int Scalars, bool Signed, Back B>
struct Traits {
  static constexpr Second second = S;
  static constexpr int scalars = Scalars;
  static constexpr bool signedx = Signed;
  static constexpr Back back = B;
};

struct BitCount : Traits<Second::None, 0, false, Back::Signed> {
  static u64 apply (u64 v, u64, const i32 *) { return static_cast<u64>(std::popcount(v)); }
};

struct BitfieldExtract : Traits<Second::None, 2, false, Back::Unsigned> {
  static u64 apply (u64 v, u64, const i32 *a) { return shr(v, a[0]) & widen(extractmask(a[1])); }
};

struct BitfieldInsert : Traits<Second::Value, 2, false, Back::Unsigned> {
  static u64 apply (u64 base, u64 insert, const i32 *a) {
    u64 field = widen(shl32(extractmask(a[1]), a[0]));
    return (shl(insert, a[0]) & field) | (base & ~field);
  }
};

struct BitfieldReverse : Traits<Second::None, 0, false, Back::Unsigned> {
  static u64 apply (u64 v, u64, const i32 *) {
    u64 r = 0;
    for (int k = 0; k < 64; k++)
      r |= ((v >> k) & 1u) << (63 - k);
    return r;
  }
};

struct FindLSB : Traits<Second::None, 0, false, Back::Signed> {
  static u64 apply (u64 v, u64, const i32 *) {
    return v == 0 ? ~u64{0} : static_cast<u64>(std::countr_zero(v));
  }
};

struct FindMSB : Traits<Second::None, 0, false, Back::Signed> {
  static u64 apply (u64 v, u64, const i32 *) {
    return v == 0 ? ~u64{0} : static_cast<u64>(63 - std::countl_zero(v));
  }
};

/* the n-th set bit counted from bit 0, by halving the search window */
struct FindNSB : Traits<Second::Count, 0, false, Back::Signed> {
  static u64 apply (u64 v, u64 count, const i32 *) {
    auto n = static_cast<i32>(static_cast<u32>(count));
    if (std::popcount(v) < n)
      return ~u64{0};
    int pos = 0;
    for (int step = 32; v > 1; step >>= 1) {
      u64 low = v & ((u64{1} << step) - 1u);
      int k = std::popcount(low);
      if (n > k) {
        n -= k;
        pos += step;
        v >>= step;
      }
      else
        v = low;
    }
    return static_cast<u64>(pos);
  }
};

struct BitfieldFillOne : Traits<Second::None, 2, false, Back::Unsigned> {
  static u64 apply (u64 v, u64, const i32 *a) { return v | widen(shl32(fillmask(a[1]), a[0])); }
};

struct BitfieldFillZero : Traits<Second::None, 2, false, Back::Unsigned> {
  static u64 apply (u64 v, u64, const i32 *a) { return v & widen(~shl32(fillmask(a[1]), a[0])); }
};

/* bits move toward bit 0 and re-enter at bit 63 */
struct BitfieldRotateLeft : Traits<Second::None, 1, false, Back::Unsigned> {
  static u64 apply (u64 v, u64, const i32 *a) { return shr(v, a[0]) | shl(v, 64 - (a[0] & 63)); }
};

struct BitfieldRotateRight : Traits<Second::None, 1, false, Back::Unsigned> {
  static u64 apply (u64 v, u64, const i32 *a) { return shl(v, a[0]) | shr(v, 64 - (a[0] & 63)); }
};

struct Mask : Traits<Second::None, 0, false, Back::Unsigned> {
  static u64 apply (u64 n, u64, const i32 *) { return n < 64 ? (u64{1} << n) - 1u : ~u64{0}; }
};

struct HighestBitValue : Traits<Second::None, 0, true, Back::Signed> {
  static u64 apply (u64 v, u64, const i32 *) {
    return v == 0 ? 0 : u64{1} << (63 - std::countl_zero(v));
  }
};

struct LowestBitValue : Traits<Second::None, 0, true, Back::Signed> {
  static u64 apply (u64 v, u64, const i32 *) { return v & (~v + 1u); }
};

/* bit i of value j (of k) becomes bit k*i + j; bits beyond 63 are dropped */
inline u64 interleave (const u64 *values, int k) {
  u64 r = 0;
  for (int bit = 0; bit < 64; bit++)
    r |= ((values[bit % k] >> (bit / k)) & 1u) << bit;
  return r;
}

}  // namespace glmbits

#endif
