/*
** Vector forms of the math library: per component, in single precision,
** written as a new value of the first argument's kind.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include "lua.h"
#include "lauxlib.h"

#include "lapi.h"
#include "lmathvec.h"
#include "lvector.h"


namespace {

using Unary = float (*)(float);

// Extends math functions to vectors by applying a float function to each component. The caller
// passes in the plain number function as numform; where it is given, vecfirst runs it for a number
// in argument 1 and its result count is handed back unchanged. For a vector the kind tag steers
// the rest: it sets how many components are read and which kind pushvec creates. Power, clamp and
// the logarithm of a number take no numform and handle numbers themselves.
bool isvecn (int t) {
  return t == LUA_TVECTOR2 || t == LUA_TVECTOR3 || t == LUA_TVECTOR4;
}

// Reads without a check, so the type of argument i must have been tested before.
const float *comps (lua_State *L, int i) {
  return vvalue(luaA_index2value(L, i));
}

/* a new value of kind 't' (vector2 to vector4), unused components zero */
void pushvec (lua_State *L, int t, const float *r) {
  // Callers fill r only up to the size of the kind; the copy keeps their unset elements from being
  // read.
  float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < vecdimtag(t); i++)
    c[i] = r[i];
  switch (t) {
    case LUA_TVECTOR2: lua_pushvector2(L, c[0], c[1]); break;
    case LUA_TVECTOR3: lua_pushvector3(L, c[0], c[1], c[2]); break;
    default: lua_pushvector4(L, c[0], c[1], c[2], c[3]); break;
  }
}

/* raises the function's message; luaL_error does not return */
int family (lua_State *L, const char *name) {
  return luaL_error(L, "%s takes a number, integer, vector2, vector3, or vector4", name);
}

/* the dispatch on argument 1: returns its vector kind, or 0 after the
   number form has answered */
int vecfirst (lua_State *L, const char *name, lua_CFunction numform, int *nres) {
  int t = lua_type(L, 1);
  if (t == LUA_TNUMBER) {
    *nres = numform(L);
    // 0 is the tag of nil, so it cannot be mistaken for a vector kind. Callers must return *nres
    // at once in this case.
    return 0;
  }
  // family raises an error and does not come back, so the return below is reached with a vector
  // kind only.
  if (!isvecn(t))
    family(L, name);
  return t;
}

int unary (lua_State *L, const char *name, lua_CFunction numform, Unary f) {
  int nres = 0;
  int t = vecfirst(L, name, numform, &nres);
  if (t == 0)
    return nres;
  // The results go to a separate array and the argument is left as it was.
  const float *c = comps(L, 1);
  float r[4];
  for (int i = 0; i < vecdimtag(t); i++)
    r[i] = f(c[i]);
  pushvec(L, t, r);
  return 1;
}

/* per component with a second operand: a vector of the same kind, or one
   number for all components */
template <typename F>
void binary (lua_State *L, int t, float b, bool samevec, F f) {
  const float *a = comps(L, 1);
  // With samevec the caller must have found argument 2 to be of kind t, and b is ignored;
  // otherwise bv stays null and is not read.
  const float *bv = samevec ? comps(L, 2) : nullptr;
  float r[4];
  for (int i = 0; i < vecdimtag(t); i++)
    r[i] = f(a[i], samevec ? bv[i] : b);
  pushvec(L, t, r);
}

// The factor is worked out in double and rounded to float once, before the multiplication.
float deg (float x) { return x * static_cast<float>(180.0 / 3.141592653589793); }
float rad (float x) { return x * static_cast<float>(3.141592653589793 / 180.0); }
// The standard functions are overloaded; these wrappers fix the float version and give unary a
// plain function to point to.
float absf (float x) { return std::fabs(x); }
float sinf_ (float x) { return std::sin(x); }
float cosf_ (float x) { return std::cos(x); }
float tanf_ (float x) { return std::tan(x); }
float asinf_ (float x) { return std::asin(x); }
float acosf_ (float x) { return std::acos(x); }
float expf_ (float x) { return std::exp(x); }
float sqrtf_ (float x) { return std::sqrt(x); }
float floorf_ (float x) { return std::floor(x); }
float ceilf_ (float x) { return std::ceil(x); }
float sinhf_ (float x) { return std::sinh(x); }
float coshf_ (float x) { return std::cosh(x); }
float tanhf_ (float x) { return std::tanh(x); }
float log10f_ (float x) { return std::log10(x); }

double lognumber (double x, bool hasbase, double base) {
  if (!hasbase)
    return std::log(x);
  // Base 10 has its own branch for exactness: log10(1000) is 3, while the quotient of the two
  // natural logarithms gives 2.9999999999999996.
  if (base == 10.0)
    return std::log10(x);
  return std::log(x) / std::log(base);
}

/* min and max: the same kind throughout, folded per component */
int extremum (lua_State *L, const char *name, lua_CFunction numform, bool max) {
  // Without this check an empty call would reach vecfirst and get its message about types instead.
  if (lua_gettop(L) == 0)
    return luaL_argerror(L, 1, "value expected");
  int nres = 0;
  int t = vecfirst(L, name, numform, &nres);
  if (t == 0)
    return nres;
  float m[4];
  const float *first = comps(L, 1);
  for (int i = 0; i < 4; i++)
    m[i] = first[i];
  for (int k = 2; k <= lua_gettop(L); k++) {
    // All arguments must share the kind of the first; a number is not spread over the components
    // here.
    if (lua_type(L, k) != t)
      return luaL_typeerror(L, k, lua_typename(L, t));
    const float *a = comps(L, k);
    // Components are compared separately, so the result can mix arguments: the maximum of (1, 5)
    // and (3, 2) is (3, 5). Where one side is NaN, fmax and fmin return the other.
    for (int i = 0; i < vecdimtag(t); i++)
      m[i] = max ? std::fmax(a[i], m[i]) : std::fmin(a[i], m[i]);
  }
  pushvec(L, t, m);
  return 1;
}

}  // namespace


// The name serves twice, pasted into the function name and as the text in the error message, so
// the two cannot drift apart.
#define UNARY(name, f) \
  int luaM_##name (lua_State *L, lua_CFunction numform) { \
    return unary(L, #name, numform, f); \
  }
UNARY(abs, absf)
UNARY(acos, acosf_)
UNARY(asin, asinf_)
UNARY(ceil, ceilf_)
UNARY(cos, cosf_)
UNARY(deg, deg)
UNARY(exp, expf_)
UNARY(floor, floorf_)
UNARY(rad, rad)
UNARY(sin, sinf_)
UNARY(sqrt, sqrtf_)
UNARY(tan, tanf_)
UNARY(cosh, coshf_)
UNARY(sinh, sinhf_)
UNARY(tanh, tanhf_)
UNARY(log10, log10f_)
#undef UNARY


int luaM_atan (lua_State *L, lua_CFunction numform) {
  int nres = 0;
  int t = vecfirst(L, "atan", numform, &nres);
  if (t == 0)
    return nres;
  // Argument 1 is y and argument 2 is x, as in atan2, so the signs of both choose the quadrant.
  auto f = [](float y, float x) { return std::atan2(y, x); };
  // Without a second argument x is 1, which gives the plain arctangent. An explicit nil is not
  // LUA_TNONE: it goes to luaL_checknumber and raises an error.
  if (lua_type(L, 2) == LUA_TNONE)
    binary(L, t, 1.0f, false, f);
  else if (lua_type(L, 2) == t)
    binary(L, t, 0.0f, true, f);
  else
    binary(L, t, static_cast<float>(luaL_checknumber(L, 2)), false, f);
  return 1;
}


int luaM_lognumber (lua_State *L) {
  double x = luaL_checknumber(L, 1);
  // A nil base counts as absent and selects the natural logarithm.
  bool hasbase = !lua_isnoneornil(L, 2);
  double base = hasbase ? luaL_checknumber(L, 2) : 0.0;
  lua_pushnumber(L, lognumber(x, hasbase, base));
  return 1;
}


int luaM_log (lua_State *L, lua_CFunction numform) {
  int nres = 0;
  int t = vecfirst(L, "log", numform, &nres);
  if (t == 0)
    return nres;
  bool hasbase = !lua_isnoneornil(L, 2);
  // One base serves all components, and it must be a number; a vector of bases is refused here.
  double base = hasbase ? luaL_checknumber(L, 2) : 0.0;
  const float *c = comps(L, 1);
  float r[4];
  // Each component is widened to double for the logarithm and rounded to float only at the end.
  for (int i = 0; i < vecdimtag(t); i++)
    r[i] = static_cast<float>(lognumber(c[i], hasbase, base));
  pushvec(L, t, r);
  return 1;
}


int luaM_fmod (lua_State *L, lua_CFunction numform) {
  int nres = 0;
  int t = vecfirst(L, "fmod", numform, &nres);
  if (t == 0)
    return nres;
  // The remainder takes the sign of the first operand: -5.5 and 2 give -1.5, where Lua's %
  // operator gives 0.5.
  auto f = [](float a, float b) { return std::fmod(a, b); };
  // Tests the exact type, so a numeric string as the second argument ends in the error below.
  if (lua_type(L, 2) == LUA_TNUMBER)
    binary(L, t, static_cast<float>(lua_tonumber(L, 2)), false, f);
  else if (lua_type(L, 2) == t)
    binary(L, t, 0.0f, true, f);
  else
    return luaL_error(L, "fmod second argument must be a number or %s", lua_typename(L, t));
  return 1;
}


int luaM_max (lua_State *L, lua_CFunction numform) {
  return extremum(L, "max", numform, true);
}


int luaM_min (lua_State *L, lua_CFunction numform) {
  return extremum(L, "min", numform, false);
}


int luaM_pow (lua_State *L) {
  int t = lua_type(L, 1);
  int bt = lua_type(L, 2);
  if (t == LUA_TNUMBER) {
    if (bt != LUA_TNUMBER)
      return luaL_error(L, "math.pow second argument must be a number");
    // Numbers are raised in double; only the vector and quaternion forms go through float.
    lua_pushnumber(L, std::pow(lua_tonumber(L, 1), lua_tonumber(L, 2)));
    return 1;
  }
  if (isvecn(t)) {
    auto f = [](float a, float b) { return std::pow(a, b); };
    if (bt == LUA_TNUMBER)
      binary(L, t, static_cast<float>(lua_tonumber(L, 2)), false, f);
    else if (bt == t)
      binary(L, t, 0.0f, true, f);
    else
      return luaL_error(L, "math.pow second argument must be a number or %s", lua_typename(L, t));
    return 1;
  }
  if (t == LUA_TQUAT) {
    if (bt != LUA_TNUMBER)
      return luaL_error(L, "math.pow second argument must be a number");
    const float *q = comps(L, 1);
    float x = q[0], y = q[1], z = q[2], w = q[3];
    float s = std::sqrt((y * y + x * x) + z * z);
    // With no vector part there is no axis to turn about, and the division by s below would fail;
    // the identity is returned whatever w is.
    if (s == 0.0f) {
      lua_pushquat(L, 1.0f, 0.0f, 0.0f, 0.0f);
      return 1;
    }
    // For a unit quaternion theta is half the angle of the rotation. The power multiplies it and
    // keeps the axis: a quarter turn about Z, with w = z = 0.7071, squared gives a = 1.5708 and so
    // w = 0, z = 1, a half turn.
    double theta = std::acos(static_cast<double>(w));
    float a = static_cast<float>(theta * lua_tonumber(L, 2));
    float k = std::sin(a);
    lua_pushquat(L, std::cos(a), (x * k) / s, (y * k) / s, (z * k) / s);
    return 1;
  }
  return luaL_error(L, "use math.pow(number, number) or math.pow(quat, number) or "
                       "math.pow(vec, vec) or math.pow(vec, number)");
}


int luaM_clamp (lua_State *L) {
  if (lua_gettop(L) != 3)
    return luaL_error(L, "wrong number of arguments");
  int t = lua_type(L, 1);
  if (t == LUA_TNUMBER) {
    double x = luaL_checknumber(L, 1);
    double lo = luaL_checknumber(L, 2);
    double hi = luaL_checknumber(L, 3);
    // The lower bound is applied first and the upper one last, so with crossed bounds hi wins: 5
    // with 10 and 0 gives 0.
    double v = lo > x ? lo : x;
    lua_pushnumber(L, hi < v ? hi : v);
    return 1;
  }
  if (!isvecn(t))
    return luaL_error(L, "clamp only works on number, vector2, vector3, vector4");
  // Both bounds must be vectors of the kind of argument 1; single numbers are not accepted as
  // bounds for a vector.
  for (int k = 2; k <= 3; k++) {
    if (lua_type(L, k) != t)
      return luaL_typeerror(L, k, lua_typename(L, t));
  }
  const float *x = comps(L, 1);
  const float *lo = comps(L, 2);
  const float *hi = comps(L, 3);
  float r[4];
  // The lower bound is tested first and ends the choice, so in a component with crossed bounds lo
  // wins.
  for (int i = 0; i < vecdimtag(t); i++)
    r[i] = lo[i] > x[i] ? lo[i] : (hi[i] < x[i] ? hi[i] : x[i]);
  pushvec(L, t, r);
  return 1;
}
