/*
** The os library's timing functions. 'rdtscp' uses the ordered counter
** read only when the processor has it (checked once, when the library is
** first opened); elsewhere it falls back to the monotonic clock, so a
** script never meets an illegal instruction.
*/

#define LUA_CORE

#include "lprefix.h"

#include <chrono>
#include <cpuid.h>
#include <x86intrin.h>

#include "lua.h"
#include "lauxlib.h"

#include "llimits.h"
#include "loslibext.h"


namespace {

lua_Integer monotonicnanos () {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}


bool processorhasrdtscp () {
  unsigned int eax, ebx, ecx, edx;
  if (!__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx))
    return false;
  return (edx & (1u << 27)) != 0;
}


/* decided once per process (thread-safe initialisation), read-only after */
bool hasrdtscp () {
  static const bool present = processorhasrdtscp();
  return present;
}


int deltatime (lua_State *L) {
  lua_Unsigned a = l_castS2U(luaL_checkinteger(L, 1));
  lua_Unsigned b = l_castS2U(luaL_checkinteger(L, 2));
  lua_pushinteger(L, l_castU2S(a > b ? a - b : b - a));
  return 1;
}


int microtime (lua_State *L) {
  lua_pushinteger(L, monotonicnanos() / 1000);
  return 1;
}


int nanotime (lua_State *L) {
  lua_pushinteger(L, monotonicnanos());
  return 1;
}


int rdtsc (lua_State *L) {
  lua_pushinteger(L, l_castU2S(static_cast<lua_Unsigned>(__rdtsc())));
  return 1;
}


int rdtscp (lua_State *L) {
  if (!hasrdtscp()) {
    lua_pushinteger(L, monotonicnanos());
    return 1;
  }
  unsigned int processor;
  lua_pushinteger(L, l_castU2S(static_cast<lua_Unsigned>(__rdtscp(&processor))));
  return 1;
}

}  // namespace


LUAI_DDEF const luaL_Reg luaOS_dialectfuncs[] = {
  {"deltatime", deltatime},
  {"microtime", microtime},
  {"nanotime", nanotime},
  {"rdtsc", rdtsc},
  {"rdtscp", rdtscp},
  {NULL, NULL}
};


void luaOS_detectcounters () {
  hasrdtscp();
}
