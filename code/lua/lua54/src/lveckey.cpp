/*
** Vectors and quaternions as table keys: hashed and compared by their
** live components, never by identity. Each component hashes like Lua's
** float keys (mantissa and exponent from frexp); the component hashes
** are combined with the golden-ratio mix, so vector keys need no
** allocation on lookup. 0.0 and -0.0 hash alike, as they compare equal.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>
#include <cstdint>

#include "lua.h"

#include "lobject.h"
#include "lvector.h"


namespace {

/* components in component order: a quaternion's x, y, z, then w */
int components (const TValue *key, float *out) {
  const float *f = vvalue(key);
  int t = ttypetag(key);
  int dim = vecdimtag(t);
  for (int k = 1; k <= dim; k++)
    out[k - 1] = f[veccompslot(t, k)];
  return dim;
}


std::uint32_t componenthash (float c) {
  int e;
  double p = std::frexp(static_cast<double>(c), &e) * 2147483648.0;
  if (!(p >= -9223372036854775808.0 && p < 9223372036854775808.0))
    return 0;  /* infinite or NaN */
  std::uint32_t h = static_cast<std::uint32_t>(static_cast<std::int64_t>(p)) +
                    static_cast<std::uint32_t>(e);
  return h <= 2147483647u ? h : ~h;
}

}  // namespace


lua_Unsigned luaV_vechash (const TValue *key) {
  const std::uint64_t golden = 2654435769u;
  float c[4];
  int dim = components(key, c);
  std::uint64_t seed = componenthash(c[0]) + golden;
  for (int i = 1; i < dim; i++)
    seed ^= componenthash(c[i]) + golden + (seed << 6) + (seed >> 2);
  return seed;
}


int luaV_vecisfinite (const TValue *key) {
  float c[4];
  int dim = components(key, c);
  for (int i = 0; i < dim; i++)
    if (!std::isfinite(c[i]))
      return 0;
  return 1;
}
