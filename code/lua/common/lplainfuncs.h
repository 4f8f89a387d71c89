/*
** Lua's own library functions, whose frames an error or a yield may leave
** by a long jump: they hold no objects with destructors. Every other C
** function (a host's native) is left by a C++ exception, which runs the
** destructors of its objects.
*/

#ifndef lplainfuncs_h
#define lplainfuncs_h

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "lauxlib.h"

/* marks every function of 'l' (up to the entry without a name) */
LUAI_FUNC void luaE_markplain (const luaL_Reg *l);


/*
** The set is an open-addressed table of function addresses, inline here
** because every yield asks it: a power of two, well above the libraries'
** few hundred functions (a function that finds no slot stays unmarked,
** which is only slower).
*/
constexpr std::size_t luaE_plainslotbits = 10;
constexpr std::size_t luaE_plainslotcount = std::size_t{1} << luaE_plainslotbits;

LUAI_FUNC std::atomic<lua_CFunction> luaE_plainslots[luaE_plainslotcount];

inline std::size_t luaE_plainfirstslot (lua_CFunction f) {
  auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(f));
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - luaE_plainslotbits));
}

inline int luaE_isplain (lua_CFunction f) {
  std::size_t i = luaE_plainfirstslot(f);
  for (std::size_t probes = 0; probes < luaE_plainslotcount;
       probes++, i = (i + 1) & (luaE_plainslotcount - 1)) {
    lua_CFunction seen = luaE_plainslots[i].load(std::memory_order_acquire);
    if (seen == f)
      return 1;
    if (seen == nullptr)
      return 0;
  }
  return 0;
}

#endif
