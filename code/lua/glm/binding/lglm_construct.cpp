/*
** Vector and matrix constructors. The three vector constructors share one
** gathering loop and differ only in how each component is converted:
** floats as they are, integers truncated to 32 bits, booleans as 0 or 1.
** The matrix constructor converts its sources with 'lua_tomatrix' and
** repacks the 4x4 record into the found shape.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cstring>

#include "lua.h"
#include "lauxlib.h"

#include "lglm_base.hpp"
#include "lglm_construct.hpp"
#include "lgc.h"
#include "lobject.h"
#include "lstate.h"
#include "ltable.h"
#include "lvector.h"
#include "orbicle.h"
#include "vecglm.hpp"


namespace {

/* component conversions of the three constructors */
struct FloatComponents {
  static float ofinteger (lua_Integer i) { return static_cast<float>(i); }
  static float ofnumber (double d) { return static_cast<float>(d); }
  static float ofcomponent (float f) { return f; }
};

struct IntComponents {
  static float ofinteger (lua_Integer i) {
    return static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(i)));
  }
  static float ofnumber (double d) { return static_cast<float>(glmconv::truncint32(d)); }
  static float ofcomponent (float f) { return ofnumber(f); }
};

struct BoolComponents {
  static float ofinteger (lua_Integer i) { return i != 0 ? 1.0f : 0.0f; }
  static float ofnumber (double d) { return d != 0.0 ? 1.0f : 0.0f; }  /* NaN: 1 */
  static float ofcomponent (float f) { return ofnumber(f); }
};


/* one scalar (false, true, integer or float); 0 for anything else */
template <typename Conv>
int scalar (const TValue *v, float &out) {
  switch (ttypetag(v)) {
    case LUA_VFALSE: out = 0.0f; return 1;
    case LUA_VTRUE: out = 1.0f; return 1;
    case LUA_VNUMINT: out = Conv::ofinteger(ivalue(v)); return 1;
    case LUA_VNUMFLT: out = Conv::ofnumber(fltvalue(v)); return 1;
    default: return 0;
  }
}


template <typename Conv>
int gather (lua_State *L, int arg, float *slots, int used, int limit,
            const TValue *value) {
  int room = limit - used;
  if (scalar<Conv>(value, slots[used]))
    return 1;
  if (ttisquat(value)) {
    if (room < 4)
      luaL_argerror(L, arg, "invalid vector dimensions");
    const float *f = vvalue(value);  /* stored w first; gathered x, y, z, w */
    slots[used] = Conv::ofcomponent(f[1]);
    slots[used + 1] = Conv::ofcomponent(f[2]);
    slots[used + 2] = Conv::ofcomponent(f[3]);
    slots[used + 3] = Conv::ofcomponent(f[0]);
    return 4;
  }
  if (ttisvector(value)) {
    int n = vecdim(value) < room ? vecdim(value) : room;
    for (int i = 0; i < n; i++)
      slots[used + i] = Conv::ofcomponent(vvalue(value)[i]);
    return n;
  }
  if (ttistable(value)) {
    Table *t = hvalue(value);
    lua_Unsigned border = luaH_getn(t);
    int n = border < static_cast<lua_Unsigned>(room) ? static_cast<int>(border) : room;
    for (int i = 0; i < n; i++) {
      if (!scalar<Conv>(luaH_getint(t, i + 1), slots[used + i]))
        luaL_argerror(L, arg, "invalid vector type");
    }
    return n;
  }
  return luaL_argerror(L, arg, "invalid vector type");
}


/* how the one-component result of each constructor is pushed */
void pushfloat (lua_State *L, float f) { lua_pushnumber(L, f); }
/* an ivec component is an integral float of at most 2^31 in magnitude */
void pushint (lua_State *L, float f) { lua_pushinteger(L, static_cast<lua_Integer>(f)); }
void pushbool (lua_State *L, float f) { lua_pushboolean(L, f != 0.0f); }


template <typename Conv>
int construct (lua_State *L, int n, void (*pushsingle)(lua_State *, float)) {
  float slots[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int nargs = lua_gettop(L);
  if (n >= 1 && nargs == 1 && scalar<Conv>(gLuaBase::Arg(L, 1), slots[0])) {
    if (n == 1) {  /* a float for all three constructors */
      lua_pushnumber(L, slots[0]);
      return 1;
    }
    slots[1] = slots[2] = slots[3] = slots[0];
    lua_pushvecn(L, slots, n);
    return 1;
  }
  int limit = n == 0 ? 4 : n;
  int count = 0;
  for (int i = 1; i <= nargs; i++) {
    if (count == limit)
      luaL_argerror(L, i, "invalid vector dimensions");
    count += gather<Conv>(L, i, slots, count, limit, gLuaBase::Arg(L, i));
  }
  if (n != 0 && count != n)
    luaL_error(L, "vector%d requires 1 or %d values", n, n);
  if (count == 0)
    luaL_error(L, "vector requires 1 to 4 values");
  if (count == 1)
    pushsingle(L, slots[0]);
  else
    lua_pushvecn(L, slots, count);
  return 1;
}


/* the 4x4 record of 'lua_tomatrix' in the storage layout of its shape */
void repack (const lua_MatRecord &wide, int columns, int rows, float *storage) {
  for (int k = 0; k < columns; k++)
    for (int r = 0; r < rows; r++)
      storage[vecglm::columnoffset(rows, k) + r] = wide.m[4 * k + r];
}

}  // namespace


int vec_gather (lua_State *L, int arg, float *slots, int used, int limit,
                const TValue *value) {
  return gather<FloatComponents>(L, arg, slots, used, limit, value);
}

int ivec_gather (lua_State *L, int arg, float *slots, int used, int limit,
                 const TValue *value) {
  return gather<IntComponents>(L, arg, slots, used, limit, value);
}

int bvec_gather (lua_State *L, int arg, float *slots, int used, int limit,
                 const TValue *value) {
  return gather<BoolComponents>(L, arg, slots, used, limit, value);
}


int vec_construct (lua_State *L, int n) {
  return construct<FloatComponents>(L, n, pushfloat);
}

int ivec_construct (lua_State *L, int n) {
  return construct<IntComponents>(L, n, pushint);
}

int bvec_construct (lua_State *L, int n) {
  return construct<BoolComponents>(L, n, pushbool);
}


int mat_construct (lua_State *L, int columns, int rows) {
  int wantc = columns == 0 ? 4 : columns;
  int wantr = rows == 0 ? 4 : rows;
  int nargs = lua_gettop(L);
  lua_MatRecord rec;
  std::memset(&rec, 0, sizeof rec);
  if (nargs == 0) {
    lua_MatRecord wide;
    for (int i = 0; i < 16; i++)
      wide.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    repack(wide, wantc, wantr, rec.m);
    rec.columns = wantc;
    rec.rows = wantr;
    return lua_pushmatrix(L, &rec);
  }
  int output = (nargs >= 2 && ttismatrix(gLuaBase::Arg(L, 1)));
  int source = output ? 2 : 1;
  lua_MatRecord wide;
  int foundc = wantc, foundr = wantr;
  if (!lua_tomatrix(L, source, columns != 0 || rows != 0, &wide, &foundc, &foundr))
    luaL_error(L, "invalid matrix structure");
  repack(wide, foundc, foundr, rec.m);
  rec.columns = foundc;
  rec.rows = foundr;
  if (output) {
    Matrix *m = matvalue(gLuaBase::Arg(L, 1));
    std::memcpy(m->m, rec.m, sizeof m->m);
    m->columns = foundc;
    m->rows = foundr;
    lua_pushvalue(L, 1);
    return 1;
  }
  return lua_pushmatrix(L, &rec);
}


void vec_from_integers (TValue *dst, lua_Integer a, lua_Integer b,
                        lua_Integer c, lua_Integer d) {
  float *f = val_(dst).v;
  f[0] = static_cast<float>(a);
  f[1] = static_cast<float>(b);
  f[2] = static_cast<float>(c);
  f[3] = static_cast<float>(d);
}
