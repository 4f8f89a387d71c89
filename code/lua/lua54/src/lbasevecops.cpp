/*
** The base library's vector operations dot, cross, inv, norm and slerp,
** and the math library's vector-aware clamp. All component arithmetic is
** single precision; products of quaternions and rotations reuse the
** interpreter's built-in arithmetic, so 'cross(q, v)' is exactly 'q * v'.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>
#include <emmintrin.h>

#include "lua.h"
#include "lauxlib.h"

#include "lapi.h"
#include "lbasevec.h"
#include "lgc.h"
#include "lglm_base.hpp"
#include "lobject.h"
#include "lplainfuncs.h"
#include "lstate.h"
#include "lvector.h"
#include "lvm.h"
#include "orbicle.h"
#include "vecglm.hpp"


namespace {

const TValue *arg (lua_State *L, int i) {
  return gLuaBase::Arg(L, i);
}


void pushvalue (lua_State *L, const TValue *v) {
  // Uses a stack slot that must already be free; nothing here grows the stack.
  setobj2s(L, L->top, v);
  api_incr_top(L);
}


// Reads N floats without a type check, so the caller must have tested the tag first.
template <int N>
glm::vec<N, float> loadvec (const TValue *v) {
  glm::vec<N, float> out;
  for (int i = 0; i < N; i++)
    out[i] = vvalue(v)[i];
  return out;
}


// Both values must carry the same tag, because only a's is examined; the default case is the
// quaternion.
float dotproduct (const TValue *a, const TValue *b) {
  switch (ttypetag(a)) {
    case LUA_VVECTOR2: return glm::dot(loadvec<2>(a), loadvec<2>(b));
    case LUA_VVECTOR3: return glm::dot(loadvec<3>(a), loadvec<3>(b));
    case LUA_VVECTOR4: return glm::dot(loadvec<4>(a), loadvec<4>(b));
    default: return glm::dot(vecglm::toquat(vvalue(a)), vecglm::toquat(vvalue(b)));
  }
}


int dot (lua_State *L) {
  const TValue *a = arg(L, 1), *b = arg(L, 2);
  // Two integers keep an integer result that wraps modulo 2^64: dot(3, 4) is 12, while dot(3, 4.0)
  // takes the next branch and gives 12.0.
  if (ttisinteger(a) && ttisinteger(b)) {
    lua_pushinteger(L, intop(*, ivalue(a), ivalue(b)));
    return 1;
  }
  if (ttisnumber(a) && ttisnumber(b)) {
    lua_pushnumber(L, nvalue(a) * nvalue(b));
    return 1;
  }
  if (ttisvector(a) && ttypetag(a) == ttypetag(b)) {
    lua_pushnumber(L, dotproduct(a, b));
    return 1;
  }
  return luaL_typeerror(L, 1, "number or vector type");
}


int cross (lua_State *L) {
  const TValue *a = arg(L, 1), *b = arg(L, 2);
  if (ttisvector2(a)) {
    if (!ttisvector2(b))
      return luaL_typeerror(L, 2, "vector2");
    const float *x = vvalue(a), *y = vvalue(b);
    // In two dimensions the result is a number, the signed area: (1,0) with (0,1) gives 1, and
    // swapping them gives -1.
    lua_pushnumber(L, x[0] * y[1] - x[1] * y[0]);
    return 1;
  }
  if (ttisvector3(a) || ttisquat(a)) {
    if (ttisvector3(a) && ttisvector3(b)) {
      glm::vec3 c = glm::cross(loadvec<3>(a), loadvec<3>(b));
      const float f[4] = {c.x, c.y, c.z, 0.0f};
      return lua_pushvecn(L, f, 3);
    }
    TValue res;
    // The operand order is kept because these products do not commute. A vector on the left goes
    // through the vector arithmetic, a quaternion on the left through the quaternion arithmetic.
    if (ttisvector3(a) && ttisquat(b))  /* as v * q */
      vec_arith(L, a, b, &res, TM_MUL);
    else if (ttisquat(a) && (ttisquat(b) || ttisvector3(b)))  /* as q * q, q * v */
      quat_arith(a, b, &res, TM_MUL);
    else
      return luaL_typeerror(L, 2, "vector3 or quat");
    pushvalue(L, &res);
    return 1;
  }
  return luaL_typeerror(L, 1, "vector2, vector3, or quat");
}


int inv (lua_State *L) {
  const TValue *a = arg(L, 1);
  if (ttisquat(a)) {
    const float *q = vvalue(a);
    // The inverse is the conjugate over the squared length, so the input need not be a unit
    // quaternion: w = 2 alone gives d = 4 and w = 0.5. A zero quaternion divides zero by zero and
    // yields NaN.
    float d = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // Values store w first but records take x, y, z, w, hence q[0] in the last place.
    lua_VecRecord rec = {{-q[1] / d, -q[2] / d, -q[3] / d, q[0] / d}};
    return lua_pushvecrecord(L, &rec, LUA_VQUAT);
  }
  if (ttismatrix(a) && matvalue(a)->columns == matvalue(a)->rows) {
    const Matrix *m = matvalue(a);
    lua_MatRecord rec;
    rec.columns = rec.rows = m->columns;
    // Only square matrices get here, so one number selects the shape; the default case is 4x4.
    // There is no test for a zero determinant.
    switch (m->columns) {
      case 2: vecglm::store<2, 2>(glm::inverse(vecglm::load<2, 2>(m->m)), rec.m); break;
      case 3: vecglm::store<3, 3>(glm::inverse(vecglm::load<3, 3>(m->m)), rec.m); break;
      default: vecglm::store<4, 4>(glm::inverse(vecglm::load<4, 4>(m->m)), rec.m); break;
    }
    return lua_pushmatrix(L, &rec);
  }
  return luaL_typeerror(L, 1, "quat or symmetric matrix");
}


int norm (lua_State *L) {
  const TValue *a = arg(L, 1);
  if (!ttisvector(a))
    return luaL_typeerror(L, 1, "vector or quat");
  const float *f = vvalue(a);
  // Works on a copy so the argument keeps its value. All four floats are copied and scaled
  // whatever the dimension; the tag decides how many count.
  float out[4] = {f[0], f[1], f[2], f[3]};
  if (ttisvector4(a)) {  /* the processor's approximate reciprocal square root */
    float sum = (f[0] * f[0] + f[1] * f[1]) + (f[2] * f[2] + f[3] * f[3]);
    // The estimate has a relative error of up to about 1.5 * 2^-12, so the result's length is only
    // close to 1. A zero vector gives infinity here and NaN after the multiplication.
    float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(sum)));
    for (float &c : out)
      c *= r;
  }
  else {
    TValue len;
    vec_length(a, &len);
    float l = static_cast<float>(fltvalue(&len));
    // A zero quaternion becomes the identity, and the negated test sends a NaN length the same
    // way. Zero vectors of two or three components have no such case and come out as NaN.
    if (ttisquat(a) && !(l > 0.0f)) {
      out[0] = 1.0f;
      out[1] = out[2] = out[3] = 0.0f;
    }
    else if (ttisquat(a)) {
      for (float &c : out)
        c /= l;
    }
    else {
      // Multiplying by a rounded reciprocal can differ in the last bit from the division used for
      // quaternions, so merging the two loops would change results.
      float r = 1.0f / l;
      for (float &c : out)
        c *= r;
    }
  }
  TValue res;
  setvecvalue(&res, ttypetag(a), out);
  pushvalue(L, &res);
  return 1;
}


int slerp (lua_State *L) {
  const TValue *a = arg(L, 1), *b = arg(L, 2), *tv = arg(L, 3);
  if (!ttisvector(a) || ttypetag(a) != ttypetag(b) || !ttisnumber(tv))
    return luaL_error(L, "slerp(v, v, a) or slerp(q, q, a) expected");
  // The factor is not clamped: values outside 0 to 1 extrapolate.
  float t = static_cast<float>(nvalue(tv));
  float u = 1.0f - t;
  const float *x = vvalue(a);
  // A copy, since the components may be negated below.
  float y[4] = {vvalue(b)[0], vvalue(b)[1], vvalue(b)[2], vvalue(b)[3]};
  // This is the cosine of the angle only for unit inputs, and nothing here normalises them.
  float c = dotproduct(a, b);
  float out[4];
  // q and -q are the same rotation, so flipping one end changes the path and not the target.
  // Vectors are never flipped, as -v is another direction.
  if (ttisquat(a) && c < 0.0f) {  /* the shorter arc */
    for (float &e : y)
      e = -e;
    c = -c;
  }
  // Nearly parallel inputs make the sine below approach zero, so a straight blend replaces the
  // division.
  if (c > 0.9999999f) {
    for (int i = 0; i < 4; i++)
      out[i] = x[i] * u + y[i] * t;
  }
  else {
    float g = std::acos(c);
    // For (1,0,0) and (0,1,0) at t = 0.5: g = 1.571, s = 1 and both weights are 0.707, giving
    // (0.707, 0.707, 0).
    float s = std::sin(g);
    if (ttisquat(a)) {
      for (int i = 0; i < 4; i++)
        out[i] = (std::sin(t * g) * y[i] + std::sin(u * g) * x[i]) / s;
    }
    else {
      // Same formula as for quaternions, but each term is divided separately, which can round
      // differently.
      for (int i = 0; i < 4; i++)
        out[i] = x[i] * std::sin(u * g) / s + y[i] * std::sin(t * g) / s;
    }
  }
  TValue res;
  setvecvalue(&res, ttypetag(a), out);
  pushvalue(L, &res);
  return 1;
}


const luaL_Reg vector_ops[] = {
  {"dot", dot}, {"cross", cross}, {"inv", inv}, {"norm", norm}, {"slerp", slerp},
  {NULL, NULL}
};

}  // namespace


void luaB_setvectorops (lua_State *L) {
  luaL_setfuncs(L, vector_ops, 0);
  luaE_markplain(vector_ops);
}


int luaB_vecclamp (lua_State *L) {
  const TValue *x = arg(L, 1), *lo = arg(L, 2), *hi = arg(L, 3);
  int tag = ttypetag(x);
  // Integers and floats have different tags, so clamp(1, 0, 2.5) raises this error.
  if (ttypetag(lo) != tag || ttypetag(hi) != tag)
    return luaL_error(L, "number or vector expected");
  switch (tag) {
    case LUA_VNUMINT: case LUA_VNUMFLT: {
      double v = nvalue(x), l = nvalue(lo), h = nvalue(hi);
      // The lower bound is applied first, so the upper one wins when they cross: clamp(5, 8, 3)
      // makes m = 8 and returns 3. The result is a float even for three integers.
      double m = l > v ? l : v;
      lua_pushnumber(L, h < m ? h : m);
      return 1;
    }
    case LUA_VVECTOR2: case LUA_VVECTOR3: case LUA_VVECTOR4: {
      const float *v = vvalue(x), *l = vvalue(lo), *h = vvalue(hi);
      float out[4];
      for (int i = 0; i < 4; i++) {
        if (tag == LUA_VVECTOR4) {  /* the two rules differ only for NaN */
          // Every comparison with NaN is false, so the operand order decides what survives. A NaN
          // component of x becomes the lower bound here (if that is below the upper), but stays
          // NaN in the other branch.
          float m = v[i] > l[i] ? v[i] : l[i];
          out[i] = m < h[i] ? m : h[i];
        }
        else {
          float m = l[i] > v[i] ? l[i] : v[i];
          out[i] = h[i] < m ? h[i] : m;
        }
      }
      TValue res;
      setvecvalue(&res, tag, out);
      pushvalue(L, &res);
      return 1;
    }
    default:
      return luaL_error(L, "number or vector expected");
  }
}
