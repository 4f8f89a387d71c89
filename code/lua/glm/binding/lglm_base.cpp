/*
** The scalar readers of the math module's argument cursor. Booleans read
** as 0 and 1, floats are truncated silently by the integer readers, and
** strings (blobs included) must be whole numerals; an integer reader
** refuses a numeral with a fraction.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>
#include <cstdlib>

#include "lua.h"
#include "lauxlib.h"

#include "lglm_base.hpp"
#include "lobject.h"
#include "lvm.h"


void gLuaBase::TypeError (lua_State *L, int pos, const char *label) {
  luaL_typeerror(L, pos, label);
  std::abort();  /* not reached: the error unwinds */
}


void gLuaBase::ArgError (lua_State *L, int pos, const char *text) {
  luaL_argerror(L, pos, text);
  std::abort();  /* not reached: the error unwinds */
}


int gLuaBase::ReadDouble (lua_State *L, int pos, double &out) {
  const TValue *o = Arg(L, pos);
  switch (ttypetag(o)) {
    case LUA_VFALSE: out = 0.0; return 1;
    case LUA_VTRUE: out = 1.0; return 1;
    case LUA_VNUMINT: out = static_cast<double>(ivalue(o)); return 1;
    case LUA_VNUMFLT: out = fltvalue(o); return 1;
    default: {
      lua_Number n;
      if (ttisstring(o) && luaV_tonumber_(o, &n)) {
        out = n;
        return 1;
      }
      TypeError(L, pos, "number");
    }
  }
}


int gLuaBase::ReadFloat (lua_State *L, int pos, float &out) {
  const TValue *o = Arg(L, pos);
  if (ttisinteger(o)) {  /* one rounding, straight from the integer */
    out = static_cast<float>(ivalue(o));
    return 1;
  }
  double d;
  ReadDouble(L, pos, d);
  out = static_cast<float>(d);
  return 1;
}


int gLuaBase::ReadInteger (lua_State *L, int pos, lua_Integer &out) {
  const TValue *o = Arg(L, pos);
  switch (ttypetag(o)) {
    case LUA_VFALSE: out = 0; return 1;
    case LUA_VTRUE: out = 1; return 1;
    case LUA_VNUMINT: out = ivalue(o); return 1;
    case LUA_VNUMFLT: out = glmconv::truncint64(fltvalue(o)); return 1;
    default: {
      lua_Number n;
      if (ttisstring(o) && luaV_tonumber_(o, &n)) {
        if (luaV_tointeger(o, &out, F2Ieq))
          return 1;
        ArgError(L, pos, "number has no integer representation");
      }
      TypeError(L, pos, "number");
    }
  }
}


int gLuaBase::ReadInt (lua_State *L, int pos, std::int32_t &out) {
  const TValue *o = Arg(L, pos);
  if (ttisfloat(o)) {
    out = glmconv::truncint32(fltvalue(o));
    return 1;
  }
  lua_Integer i;
  ReadInteger(L, pos, i);
  out = static_cast<std::int32_t>(static_cast<std::uint32_t>(i));
  return 1;
}


int gLuaBase::ReadUInt (lua_State *L, int pos, std::uint32_t &out) {
  lua_Integer i;
  ReadInteger(L, pos, i);  /* floats truncate in 64 bits first */
  out = static_cast<std::uint32_t>(i);
  return 1;
}


int gLuaBase::ReadUInt64 (lua_State *L, int pos, std::uint64_t &out) {
  const TValue *o = Arg(L, pos);
  if (ttisfloat(o)) {
    out = glmconv::truncuint64(fltvalue(o));
    return 1;
  }
  lua_Integer i;
  ReadInteger(L, pos, i);
  out = static_cast<std::uint64_t>(i);
  return 1;
}


int gLuaBase::ReadUInt16 (lua_State *L, int pos, std::uint16_t &out) {
  const TValue *o = Arg(L, pos);
  if (ttisfloat(o)) {
    out = static_cast<std::uint16_t>(glmconv::truncint32(fltvalue(o)));
    return 1;
  }
  lua_Integer i;
  ReadInteger(L, pos, i);
  out = static_cast<std::uint16_t>(i);
  return 1;
}


int gLuaBase::ReadUInt8 (lua_State *L, int pos, std::uint8_t &out) {
  const TValue *o = Arg(L, pos);
  if (ttisfloat(o)) {
    out = static_cast<std::uint8_t>(glmconv::truncint32(fltvalue(o)));
    return 1;
  }
  lua_Integer i;
  ReadInteger(L, pos, i);
  out = static_cast<std::uint8_t>(i);
  return 1;
}
