/*
** The operator fallback's vector rules: the virtual machine and the C
** API come here only after Lua's number paths have failed, so these run
** only when a vector is involved.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include "lua.h"

#include "ldebug.h"
#include "lvector.h"


namespace {

float tofloat (const TValue *n) {
  return static_cast<float>(ttisinteger(n) ? cast_num(ivalue(n)) : fltvalue(n));
}

const char *kindname (const TValue *o) {
  return ttypename(ttnov(o));
}

l_noret cannotuse (lua_State *L, const TValue *a, const TValue *b) {
  luaG_runerror(L, "Cannot use that op with %s and %s", kindname(a), kindname(b));
}

/* whether any used component is zero (+0 or -0) */
bool haszero (const float *c, int dim) {
  for (int i = 0; i < dim; i++) {
    if (c[i] == 0.0f)
      return true;
  }
  return false;
}

void setvec (TValue *res, int tag, const float *c) {
  setvvalue(res, tag, c[0], c[1], c[2], c[3]);
}

/* rule 1: two vectors of one kind, component by component */
void vecvec (lua_State *L, const TValue *p1, const TValue *p2, TValue *res,
             TMS event) {
  const float *a = vvalue(p1);
  const float *b = vvalue(p2);
  int dim = vecdim(p1);
  float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (event == TM_DIV && haszero(b, dim))
    luaG_runerror(L, "division by zero");
  for (int i = 0; i < dim; i++) {
    switch (event) {
      case TM_ADD: r[i] = a[i] + b[i]; break;
      case TM_SUB: r[i] = a[i] - b[i]; break;
      case TM_MUL: r[i] = a[i] * b[i]; break;
      case TM_MOD: r[i] = std::fmod(a[i], b[i]); break;
      case TM_POW: r[i] = std::pow(a[i], b[i]); break;
      case TM_DIV: r[i] = a[i] / b[i]; break;
      case TM_UNM: r[i] = -a[i]; break;
      default: break;  /* floor division and bitwise operators: zeros */
    }
  }
  setvec(res, rttype(p1), r);
}

/* rule 2: the quaternion product */
void quatquat (lua_State *L, const TValue *p1, const TValue *p2, TValue *res,
               TMS event) {
  if (event != TM_MUL)
    cannotuse(L, p1, p2);
  const float *a = vvalue(p1);
  const float *b = vvalue(p2);
  float ax = a[0], ay = a[1], az = a[2], aw = a[3];
  float bx = b[0], by = b[1], bz = b[2], bw = b[3];
  setvvalue(res, LUA_TQUAT,
            ax * bw + aw * bx + ay * bz - az * by,
            ay * bw + aw * by + az * bx - ax * bz,
            az * bw + aw * bz + ax * by - ay * bx,
            aw * bw - ax * bx - ay * by - az * bz);
}

/* rules 3 and 4: a vector and a number, in either order */
void vecnum (lua_State *L, const TValue *p1, const TValue *p2, TValue *res,
             TMS event) {
  bool vecfirst = ttisvector(p1);
  const TValue *vec = vecfirst ? p1 : p2;
  float n = tofloat(vecfirst ? p2 : p1);
  const float *c = vvalue(vec);
  int dim = vecdim(vec);
  float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  switch (event) {
    case TM_ADD: case TM_SUB: case TM_MUL: case TM_POW: case TM_DIV: break;
    case TM_MOD: if (vecfirst) break; cannotuse(L, p1, p2);
    default: cannotuse(L, p1, p2);
  }
  if (event == TM_DIV && (vecfirst ? n == 0.0f : haszero(c, dim)))
    luaG_runerror(L, "division by zero");
  for (int i = 0; i < dim; i++) {
    float a = vecfirst ? c[i] : n;
    float b = vecfirst ? n : c[i];
    switch (event) {
      case TM_ADD: r[i] = a + b; break;
      case TM_SUB: r[i] = a - b; break;
      case TM_MUL: r[i] = a * b; break;
      case TM_MOD: r[i] = std::fmod(a, b); break;
      case TM_POW: r[i] = std::pow(a, b); break;
      default: r[i] = a / b; break;
    }
  }
  setvec(res, rttype(vec), r);
}

/* rule 5: a quaternion turns a vector3 (scaled by its squared length) */
void quatvec3 (lua_State *L, const TValue *p1, const TValue *p2, TValue *res,
               TMS event) {
  if (event != TM_MUL)
    cannotuse(L, p1, p2);
  const float *q = vvalue(p1);
  const float *v = vvalue(p2);
  float x = q[0], y = q[1], z = q[2], w = q[3];
  float vx = v[0], vy = v[1], vz = v[2];
  setvvalue(res, LUA_TVECTOR3,
            (w * w + x * x - y * y - z * z) * vx + (2 * x * y - 2 * w * z) * vy + (2 * w * y + 2 * x * z) * vz,
            (2 * x * y + 2 * w * z) * vx + (w * w - x * x + y * y - z * z) * vy + (2 * y * z - 2 * w * x) * vz,
            (2 * x * z - 2 * w * y) * vx + (2 * y * z + 2 * w * x) * vy + (w * w - x * x - y * y + z * z) * vz,
            0.0f);
}

bool isplainvec (const TValue *o) {
  return ttisvector(o) && !ttisquat(o);
}

}  // namespace


int luaV_vecarith (lua_State *L, const TValue *p1, const TValue *p2,
                   TValue *res, TMS event) {
  if (event == TM_CONCAT)
    return 0;  /* values that convert to text never get here */
  TValue r;
  if (isplainvec(p1) && rttype(p1) == rttype(p2))
    vecvec(L, p1, p2, &r, event);
  else if (ttisquat(p1) && ttisquat(p2))
    quatquat(L, p1, p2, &r, event);
  else if ((isplainvec(p1) && ttisnumber(p2)) || (ttisnumber(p1) && isplainvec(p2)))
    vecnum(L, p1, p2, &r, event);
  else if (ttisquat(p1) && ttisvector3(p2))
    quatvec3(L, p1, p2, &r, event);
  else
    return 0;
  setobj(L, res, &r);
  return 1;
}
