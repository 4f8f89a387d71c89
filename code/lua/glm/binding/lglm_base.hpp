/*
** Binding core of the glm math module: how a module function finds and
** reads its arguments. 'gLuaBase' is the argument cursor; its readers
** take the value slots of the current call directly (no API calls on the
** common paths) and raise the module's type errors through the auxiliary
** library. Argument positions beyond the call read as the shared nil.
*/

#ifndef lglm_base_hpp
#define lglm_base_hpp

#include <cstdint>

#include <glm/glm.hpp>

#include "lua.h"

#include "lobject.h"
#include "lstate.h"


/* labels of the C types the module reads and pushes as a whole */
template <typename T> struct gLuaTrait;
template <> struct gLuaTrait<float> { static constexpr const char *label = "number"; };
template <> struct gLuaTrait<int> { static constexpr const char *label = "integer"; };
template <> struct gLuaTrait<glm::vec2> { static constexpr const char *label = "vector2"; };
template <> struct gLuaTrait<glm::vec3> { static constexpr const char *label = "vector3"; };
template <> struct gLuaTrait<glm::vec4> { static constexpr const char *label = "vector4"; };


struct gLuaBase {
  lua_State *L;
  int idx = 1;  /* next argument position to read */
  int top = 0;  /* number of arguments; 0 until first needed */

  explicit gLuaBase (lua_State *state) : L(state) {}

  /* the number of arguments of the current call */
  int Top () {
    if (top == 0)
      top = static_cast<int>(L->top - (L->ci->func + 1));
    return top;
  }

  /* the value at argument position 'pos', or the shared nil */
  static const TValue *Arg (lua_State *L, int pos) {
    StkId o = L->ci->func + pos;
    return (pos > 0 && o < L->top) ? s2v(o) : &G(L)->nilvalue;
  }

  /* the type error "%s expected, got %s" on argument 'pos' */
  [[noreturn]] static void TypeError (lua_State *L, int pos, const char *label);
  [[noreturn]] static void ArgError (lua_State *L, int pos, const char *text);

  static int ReadDouble (lua_State *L, int pos, double &out);
  static int ReadFloat (lua_State *L, int pos, float &out);
  static int ReadInteger (lua_State *L, int pos, lua_Integer &out);
  static int ReadInt (lua_State *L, int pos, std::int32_t &out);
  static int ReadUInt (lua_State *L, int pos, std::uint32_t &out);
  static int ReadUInt64 (lua_State *L, int pos, std::uint64_t &out);
  static int ReadUInt16 (lua_State *L, int pos, std::uint16_t &out);
  static int ReadUInt8 (lua_State *L, int pos, std::uint8_t &out);
};


/* conversions shared by the readers, the constructors and the functions
   that convert vector components (inline: they sit in per-component loops) */
namespace glmconv {

/* truncation toward zero into 32 bits; NaN and out of range give INT32_MIN */
inline std::int32_t truncint32 (double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0))
    return INT32_MIN;
  return static_cast<std::int32_t>(d);
}

/* truncation toward zero into 64 bits; NaN and out of range give INT64_MIN */
inline lua_Integer truncint64 (double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
    return LUA_MININTEGER;
  return static_cast<lua_Integer>(d);
}

/* truncation toward zero into 64 unsigned bits: 2^63 to 2^64 exactly,
   negative values wrapped; NaN and out of range give 2^63 */
inline std::uint64_t truncuint64 (double d) {
  if (d >= 9223372036854775808.0 && d < 18446744073709551616.0)
    return static_cast<std::uint64_t>(d);
  return static_cast<std::uint64_t>(truncint64(d));
}

}  // namespace glmconv

#endif
