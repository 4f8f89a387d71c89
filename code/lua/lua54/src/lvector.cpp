/*
** Reading vectors and quaternions: components by name and index,
** swizzles, the dimension, a quaternion's angle and axis, the length
** operator, extension by concatenation and the built-in call. Vectors are
** immutable values, so nothing here allocates or changes a value.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>
#include <cstring>

#include "lua.h"

#include "ldebug.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "ltm.h"
#include "lvector.h"
#include "lvm.h"
#include "orbicle.h"
#include "vecglm.hpp"


/* swizzle letters: x, y, z, w only */
static int swizzleletter (char c) {
  switch (c) {
    case 'x': return 1;
    case 'y': return 2;
    case 'z': return 3;
    case 'w': return 4;
    default: return 0;
  }
}


int luaV_veckeyindex (const TValue *key, lua_Integer *k) {
  if (ttisinteger(key)) {
    *k = ivalue(key);
    return 1;
  }
  if (ttisfloat(key)) {
    lua_Number f = l_mathop(floor)(fltvalue(key));
    /* NaN and values outside the 64-bit range select nothing */
    if (!(f >= -9223372036854775808.0 && f < 9223372036854775808.0))
      *k = 0;
    else
      *k = static_cast<lua_Integer>(f);
    return 1;
  }
  return 0;
}


static void setcomponent (const TValue *v, lua_Integer k, TValue *res) {
  int t = ttypetag(v);
  setfltvalue(res, cast_num(vvalue(v)[veccompslot(t, cast_int(k))]));
}


/*
** A 4-letter swizzle of a quaternion stays a quaternion when the picked
** components still form a unit quaternion.
*/
static int isunitlength (const float *f) {
  float len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2] + f[3] * f[3]);
  return std::fabs(len - 1.0f) <= 2.384185791015625e-07f;
}


static int swizzle (const TValue *v, const TString *key, TValue *res) {
  size_t len = tsslen(key);
  const char *s = getstr(key);
  int t = ttypetag(v);
  int dim = vecdimtag(t);
  float picked[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (len < 2 || len > 4)
    return 0;
  for (size_t i = 0; i < len; i++) {
    int c = swizzleletter(s[i]);
    if (c == 0 || c > dim)
      return 0;
    picked[i] = vvalue(v)[veccompslot(t, c)];
  }
  switch (len) {
    case 2: setvvalue(res, LUA_VVECTOR2, picked[0], picked[1], 0.0f, 0.0f); break;
    case 3: setvvalue(res, LUA_VVECTOR3, picked[0], picked[1], picked[2], 0.0f); break;
    default:
      if (t == LUA_VQUAT && isunitlength(picked)) {
        /* the picked order is x, y, z, w; a quaternion stores w first */
        setvvalue(res, LUA_VQUAT, picked[3], picked[0], picked[1], picked[2]);
      }
      else {
        setvvalue(res, LUA_VVECTOR4, picked[0], picked[1], picked[2], picked[3]);
      }
      break;
  }
  return 1;
}


int vec_tryget (const TValue *v, const TValue *key, TValue *res) {
  lua_Integer k;
  int dim = vecdim(v);
  if (luaV_veckeyindex(key, &k)) {
    if (l_castS2U(k) - 1u < cast(lua_Unsigned, dim)) {
      setcomponent(v, k, res);
      return 1;
    }
    return 0;
  }
  if (!ttisstring(key))
    return 0;
  const TString *ts = tsvalue(key);
  if (tsslen(ts) == 1) {
    int c = luaV_veckey(cast_byte(getstr(ts)[0]));
    if (c == LVEC_KEY_DIM) {
      setivalue(res, dim);
      return 1;
    }
    if (c != 0 && c <= dim) {
      setcomponent(v, c, res);
      return 1;
    }
    return 0;
  }
  if (swizzle(v, ts, res))
    return 1;
  if (tsslen(ts) == 3 && std::memcmp(getstr(ts), "dim", 3) == 0) {
    setivalue(res, dim);
    return 1;
  }
  return 0;
}


/*
** A quaternion's rotation angle in degrees and its axis, in single
** precision from the stored components.
*/
static void quatangle (const TValue *v, TValue *res) {
  glm::quat q = vecglm::toquat(vvalue(v));
  float a = glm::angle(q);
  setfltvalue(res, cast_num(a) * 57.29577951308232);
}


static void quataxis (const TValue *v, TValue *res) {
  glm::vec3 axis = glm::axis(vecglm::toquat(vvalue(v)));
  setvvalue(res, LUA_VVECTOR3, axis.x, axis.y, axis.z, 0.0f);
}


/*
** The end of a read that nothing above answered and the vector type has
** no '__index' for: a key that is no string is an error, a quaternion
** answers "angle" and "axis", every other string gives nil.
*/
void quat_getfield (lua_State *L, const TValue *v, const TValue *key,
                    StkId res) {
  if (!ttisstring(key))
    luaG_typeerror(L, v, "index");
  const TString *ts = tsvalue(key);
  if (ttisquat(v) && tsslen(ts) == 5 && std::memcmp(getstr(ts), "angle", 5) == 0)
    quatangle(v, s2v(res));
  else if (ttisquat(v) && tsslen(ts) == 4 && std::memcmp(getstr(ts), "axis", 4) == 0)
    quataxis(v, s2v(res));
  else
    setnilvalue(s2v(res));
}


void vec_getfield (lua_State *L, const TValue *v, TValue *key, StkId res) {
  luaV_finishget(L, v, key, res, NULL);
}


void vec_geti (lua_State *L, const TValue *v, lua_Integer i, StkId res) {
  TValue key;
  if (luaV_vecfastint(v, i, s2v(res)))
    return;
  setivalue(&key, i);
  luaV_finishget(L, v, &key, res, NULL);
}


int vec_rawget (const TValue *v, const TValue *key, TValue *res) {
  lua_Integer k;
  int dim = vecdim(v);
  if (luaV_veckeyindex(key, &k)) {
    if (l_castS2U(k) - 1u < cast(lua_Unsigned, dim))
      setcomponent(v, k, res);
    else
      setnilvalue(res);
  }
  else if (ttisstring(key) && tsslen(tsvalue(key)) == 1) {
    int c = luaV_veckey(cast_byte(getstr(tsvalue(key))[0]));
    if (c == LVEC_KEY_DIM) {
      setivalue(res, dim);
    }
    else if (c != 0 && c <= dim)
      setcomponent(v, c, res);
    else
      setnilvalue(res);
  }
  else
    setnilvalue(res);
  return ttypetag(res);
}


/* Euclidean length in single precision, summed in the order of GLM's
   vector paths */
void vec_length (const TValue *v, TValue *res) {
  const float *f = vvalue(v);
  float sum;
  switch (ttypetag(v)) {
    case LUA_VVECTOR2: sum = f[0] * f[0] + f[1] * f[1]; break;
    case LUA_VVECTOR3: sum = (f[0] * f[0] + f[1] * f[1]) + f[2] * f[2]; break;
    case LUA_VVECTOR4: sum = (f[0] * f[0] + f[1] * f[1]) + (f[2] * f[2] + f[3] * f[3]); break;
    default: sum = (f[0] * f[0] + f[2] * f[2]) + (f[1] * f[1] + f[3] * f[3]); break;
  }
  setfltvalue(res, cast_num(std::sqrt(sum)));
}


int vec_join (const TValue *v, const TValue *x, TValue *res) {
  const float *f = vvalue(v);
  if (!ttisboolean(x))
    return 0;
  float extra = ttistrue(x) ? 1.0f : 0.0f;
  switch (ttypetag(v)) {
    case LUA_VVECTOR2: setvvalue(res, LUA_VVECTOR3, f[0], f[1], extra, 0.0f); return 1;
    case LUA_VVECTOR3: setvvalue(res, LUA_VVECTOR4, f[0], f[1], f[2], extra); return 1;
    default: return 0;
  }
}


int luaV_veccall (lua_State *L) {
  return lua_pushvecfields(L, 1);
}
