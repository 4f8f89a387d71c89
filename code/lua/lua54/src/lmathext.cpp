/*
** The math library's additions: the C99 functions, the two machine
** epsilons and the vector-aware clamp. Each function calls the C library
** function of its name on doubles; two-argument functions check their
** second argument first.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include "lua.h"
#include "lauxlib.h"

#include "lbasevec.h"
#include "lmathext.h"


namespace {

using Unary = double (*)(double);
using Binary = double (*)(double, double);

// The C function is a template argument, so each instance is a plain lua_CFunction without
// upvalues. Integers and numeric strings are converted to double first.
template <Unary F>
int unary (lua_State *L) {
  lua_pushnumber(L, F(luaL_checknumber(L, 1)));
  return 1;
}

template <Binary F>
int binary (lua_State *L) {
  // When both arguments are bad, the error names argument 2; reading them in the other order would
  // change that. F still receives them as x, y.
  lua_Number y = luaL_checknumber(L, 2);
  lua_Number x = luaL_checknumber(L, 1);
  lua_pushnumber(L, F(x, y));
  return 1;
}

template <bool (*F)(double)>
int classify (lua_State *L) {
  lua_pushboolean(L, F(luaL_checknumber(L, 1)));
  return 1;
}

// These wrappers give each overloaded standard classifier one plain double signature that can
// serve as a template argument.
bool isfinite (double x) { return std::isfinite(x); }
bool isinf (double x) { return std::isinf(x); }
bool isnan (double x) { return std::isnan(x); }
bool isnormal (double x) { return std::isnormal(x); }

/* the exponent is the low 32 bits of an integer */
int scalbn (lua_State *L) {
  lua_Integer n = luaL_checkinteger(L, 2);
  lua_Number x = luaL_checknumber(L, 1);
  // Going through unsigned keeps the low 32 bits, sign included: an n of 4294967297 acts as 1, so
  // 3 becomes 6, and -1 stays -1, so 3 becomes 1.5.
  lua_pushnumber(L, std::scalbn(x, static_cast<int>(static_cast<unsigned int>(n))));
  return 1;
}

}  // namespace


// The casts pick the double overload of each function. 'round' takes halves away from zero, while
// 'nearbyint' follows the current rounding mode. 'clamp' is registered directly because it also
// takes vectors.
LUAI_DDEF const luaL_Reg luaM_dialectfuncs[] = {
  {"asinh", unary<static_cast<Unary>(std::asinh)>},
  {"acosh", unary<static_cast<Unary>(std::acosh)>},
  {"atanh", unary<static_cast<Unary>(std::atanh)>},
  {"cbrt", unary<static_cast<Unary>(std::cbrt)>},
  {"copysign", binary<static_cast<Binary>(std::copysign)>},
  {"erf", unary<static_cast<Unary>(std::erf)>},
  {"erfc", unary<static_cast<Unary>(std::erfc)>},
  {"exp2", unary<static_cast<Unary>(std::exp2)>},
  {"expm1", unary<static_cast<Unary>(std::expm1)>},
  {"fdim", binary<static_cast<Binary>(std::fdim)>},
  {"gamma", unary<static_cast<Unary>(std::tgamma)>},
  {"hypot", binary<static_cast<Binary>(std::hypot)>},
  {"isfinite", classify<isfinite>},
  {"isinf", classify<isinf>},
  {"isnan", classify<isnan>},
  {"isnormal", classify<isnormal>},
  {"lgamma", unary<static_cast<Unary>(std::lgamma)>},
  {"log1p", unary<static_cast<Unary>(std::log1p)>},
  {"logb", unary<static_cast<Unary>(std::logb)>},
  {"nearbyint", unary<static_cast<Unary>(std::nearbyint)>},
  {"nextafter", binary<static_cast<Binary>(std::nextafter)>},
  {"remainder", binary<static_cast<Binary>(std::remainder)>},
  {"round", unary<static_cast<Unary>(std::round)>},
  {"scalbn", scalbn},
  {"trunc", unary<static_cast<Unary>(std::trunc)>},
  {"clamp", luaB_vecclamp},
  {NULL, NULL}
};


void luaM_setconstants (lua_State *L) {
  lua_pushnumber(L, 2.220446049250313e-16);  /* 2^-52 */
  // The table is at -2 while the number is above it; lua_setfield pops the number, so the table is
  // on top again for the next push.
  lua_setfield(L, -2, "eps");
  lua_pushnumber(L, 1.1920928955078125e-07);  /* 2^-23 */
  lua_setfield(L, -2, "feps");
}
