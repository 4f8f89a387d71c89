/*
** Vector values: field, swizzle and component reads, equality, table-key
** hashing, text and length.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "lua.h"

#include "ldebug.h"
#include "lvector.h"


namespace {

/* component of a swizzle letter, or -1 */
int letterslot (char c) {
  switch (c) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
    default: return -1;
  }
}

/* components of a number or vector receiver, with its dimension */
int components (const TValue *v, float c[4]) {
  if (ttisnumber(v)) {
    c[0] = static_cast<float>(ttisinteger(v) ? cast_num(ivalue(v)) : fltvalue(v));
    c[1] = c[2] = c[3] = 0.0f;
    return 1;
  }
  std::memcpy(c, vvalue(v), 4 * sizeof(float));
  return vecdim(v);
}

/* a swizzle of one to four letters, each naming a used component */
int swizzle (const TValue *v, const TString *key, TValue *res) {
  size_t len = tsslen(key);
  if (len < 1 || len > 4)
    return 0;
  float c[4];
  int dim = components(v, c);
  float out[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const char *s = getstr(key);
  for (size_t i = 0; i < len; i++) {
    int slot = letterslot(s[i]);
    if (slot < 0 || slot >= dim)
      return 0;
    out[i] = c[slot];
  }
  switch (len) {
    case 1: setfltvalue(res, cast_num(out[0])); break;
    case 2: setvvalue(res, LUA_TVECTOR2, out[0], out[1], 0.0f, 0.0f); break;
    case 3: setvvalue(res, LUA_TVECTOR3, out[0], out[1], out[2], 0.0f); break;
    default: setvvalue(res, LUA_TVECTOR4, out[0], out[1], out[2], out[3]); break;
  }
  return 1;
}

/* "dim", and "angle" and "axis" of a quaternion */
int specialname (lua_State *L, const TValue *v, const TString *key, TValue *res) {
  const char *s = getstr(key);
  if (ttisquat(v)) {
    const float *q = vvalue(v);
    if (std::strcmp(s, "angle") == 0 && tsslen(key) == 5) {
      float n = std::sqrt(((q[0] * q[0] + q[1] * q[1]) + q[2] * q[2]) + q[3] * q[3]);
      float c = q[3] / n;
      setfltvalue(res, std::acos(static_cast<double>(c)) / 3.1415927410125732 * 180.0 * 2.0);
      return 1;
    }
    if (std::strcmp(s, "axis") == 0 && tsslen(key) == 4) {
      float m = std::sqrt((q[0] * q[0] + q[1] * q[1]) + q[2] * q[2]);
      if (m == 0.0f)
        luaG_runerror(L, "Identity quaternion has no axis");
      float r = 1.0f / m;
      setvvalue(res, LUA_TVECTOR3, q[0] * r, q[1] * r, q[2] * r, 0.0f);
      return 1;
    }
    return 0;
  }
  if (std::strcmp(s, "dim") == 0 && tsslen(key) == 3) {
    setfltvalue(res, cast_num(ttisnumber(v) ? 1 : vecdim(v)));
    return 1;
  }
  return 0;
}

}  // namespace


int luaV_vecget (lua_State *L, const TValue *v, const TValue *key,
                 const TValue *tm, TValue *res) {
  int handler = !ttisnil(tm);
  if (ttisstring(key)) {
    const TString *k = tsvalue(key);
    if (swizzle(v, k, res) || (!handler && specialname(L, v, k, res)))
      return 1;
    if (!handler)
      luaG_runerror(L, "invalid vector field: %s", getstr(k));
    return 0;
  }
  if (ttisinteger(key)) {
    if (ttisnumber(v))
      luaG_typeerror(L, v, "index");
    lua_Integer k = ivalue(key);
    if (k < 1 || k > vecdim(v))
      luaG_runerror(L, "invalid vector index: %I", k);
    setfltvalue(res, cast_num(vvalue(v)[k - 1]));
    return 1;
  }
  luaG_runerror(L, "Attempting to index unknown value");
  return 0;
}


int luaV_vecequal (const TValue *a, const TValue *b) {
  if (rttype(a) != rttype(b))
    return 0;
  const float *x = vvalue(a);
  const float *y = vvalue(b);
  switch (vecdim(a)) {
    case 2: return x[0] == y[0] && x[1] == y[1];
    case 3: return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
    default: return x[0] == y[0] && x[1] == y[1] && x[2] == y[2] && x[3] == y[3];
  }
}


unsigned int luaV_vechash (const TValue *key) {
  /* -0 equals +0, so both must start from one chain */
  float x = vvalue(key)[0] == 0.0f ? 0.0f : vvalue(key)[0];
  unsigned int bits;
  std::memcpy(&bits, &x, sizeof(bits));
  return bits;
}


int luaV_vechasnan (const TValue *key) {
  const float *c = vvalue(key);
  for (int i = 0; i < vecdim(key); i++) {
    if (c[i] != c[i])
      return 1;
  }
  return 0;
}


int luaV_vectostr (const TValue *v, char *buff) {
  const float *c = vvalue(v);
  double x = c[0], y = c[1], z = c[2], w = c[3];
  switch (rttype(v)) {
    case LUA_TVECTOR2:
      return std::snprintf(buff, LVEC_TEXTBUFF, "vector2(%.7g, %.7g)", x, y);
    case LUA_TVECTOR3:
      return std::snprintf(buff, LVEC_TEXTBUFF, "vector3(%.7g, %.7g, %.7g)", x, y, z);
    case LUA_TVECTOR4:
      return std::snprintf(buff, LVEC_TEXTBUFF, "vector4(%.7g, %.7g, %.7g, %.7g)", x, y, z, w);
    default:  /* the scalar part first */
      return std::snprintf(buff, LVEC_TEXTBUFF, "quat(%.7g, %.7g, %.7g, %.7g)", w, x, y, z);
  }
}


void luaV_veclen (const TValue *v, TValue *res) {
  const float *c = vvalue(v);
  float sum;
  switch (rttype(v)) {
    case LUA_TVECTOR2: sum = c[0] * c[0] + c[1] * c[1]; break;
    case LUA_TVECTOR3: sum = (c[0] * c[0] + c[1] * c[1]) + c[2] * c[2]; break;
    default: sum = ((c[0] * c[0] + c[3] * c[3]) + c[1] * c[1]) + c[2] * c[2]; break;
  }
  setfltvalue(res, cast_num(std::sqrt(sum)));
}
