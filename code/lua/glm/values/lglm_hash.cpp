/*
** hash: FNV-1a over the bytes of booleans, numbers and string addresses;
** vectors, quats and matrices combine their components' hashes with the
** combining step of GLM's hash extension, whatever the standard library
** would hash a float to. Negative zero hashes as positive zero.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cstdint>
#include <cstring>

#include "lua.h"
#include "lauxlib.h"

#include "lglm_base.hpp"
#include "lglm_labels.hpp"
#include "lobject.h"
#include "lstring.h"
#include "values/lglm_values_rows.hpp"


namespace {

constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325u;
constexpr std::uint64_t kPrime = 0x100000001b3u;

std::uint64_t fnv1a (const unsigned char *bytes, std::size_t n) {
  std::uint64_t h = kOffsetBasis;
  for (std::size_t i = 0; i < n; i++)
    h = (h ^ bytes[i]) * kPrime;
  return h;
}

/* the bytes of 'value', least significant first (the machine's order) */
template <typename T>
std::uint64_t bytehash (T value) {
  unsigned char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  return fnv1a(bytes, sizeof value);
}

std::uint64_t combine (std::uint64_t seed, std::uint64_t h) {
  return seed ^ (h + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}

std::uint64_t componenthash (float f) {
  return bytehash(f == 0.0f ? 0.0f : f);
}

std::uint64_t floatshash (const float *f, int n) {
  std::uint64_t seed = 0;
  for (int i = 0; i < n; i++)
    seed = combine(seed, componenthash(f[i]));
  return seed;
}

std::uint64_t valuehash (lua_State *L, int pos) {
  const TValue *o = gLuaBase::Arg(L, pos);
  switch (ttypetag(o)) {
    case LUA_VFALSE: return bytehash(static_cast<unsigned char>(0));
    case LUA_VTRUE: return bytehash(static_cast<unsigned char>(1));
    case LUA_VNUMINT: {
      lua_Integer i;
      gLuaBase::ReadInteger(L, pos, i);
      return bytehash(i);
    }
    case LUA_VNUMFLT: {
      double d;
      gLuaBase::ReadDouble(L, pos, d);
      return bytehash(d == 0.0 ? 0.0 : d);
    }
    case LUA_VSHRSTR: case LUA_VLNGSTR:
      return bytehash(reinterpret_cast<std::uintptr_t>(getstr(tsvalue(o))));
    case LUA_VVECTOR2: case LUA_VVECTOR3: case LUA_VVECTOR4:
      return floatshash(vvalue(o), vecdim(o));
    case LUA_VQUAT: {
      const float *q = vvalue(o);  /* stored w first; hashed x, y, z, w */
      const float xyzw[4] = {q[1], q[2], q[3], q[0]};
      return floatshash(xyzw, 4);
    }
    case LUA_VMATRIX: {
      const Matrix *m = matvalue(o);
      std::uint64_t seed = 0;
      for (int c = 0; c < m->columns; c++)
        seed = combine(seed, floatshash(m->m + (m->rows == 2 ? 2 * c : 4 * c), m->rows));
      return seed;
    }
    default:
      gLuaBase::TypeError(L, pos, glmlabel::vector_or_quat_or_matrix);
  }
}

}  // namespace


int glm_hash (lua_State *L) {
  int n = lua_gettop(L);
  for (int i = 1; i <= n; i++) {
    std::uint64_t h = valuehash(L, i);
    luaL_checkstack(L, 1, "hash results");
    lua_pushinteger(L, static_cast<lua_Integer>(h));
  }
  return n;
}
