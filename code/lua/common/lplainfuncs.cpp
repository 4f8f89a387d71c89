/*
** The set of plain library functions (see lplainfuncs.h): one table per
** copy of the dialect, shared by all its states. Every state opening its
** libraries marks the same functions, so the table fills on the first
** opening and is only read afterwards. States may open and raise errors on
** different threads at once: slots are atomics, written once from null to a
** function and never cleared, so readers need no lock.
*/

#define LUA_CORE

#include "lprefix.h"

#include "lplainfuncs.h"


std::atomic<lua_CFunction> luaE_plainslots[luaE_plainslotcount];


namespace {

void mark (lua_CFunction f) {
  std::size_t i = luaE_plainfirstslot(f);
  for (std::size_t probes = 0; probes < luaE_plainslotcount;
       probes++, i = (i + 1) & (luaE_plainslotcount - 1)) {
    lua_CFunction seen = luaE_plainslots[i].load(std::memory_order_acquire);
    if (seen == nullptr &&
        luaE_plainslots[i].compare_exchange_strong(seen, f, std::memory_order_acq_rel))
      return;
    if (seen == f)
      return;
  }
}

}  // namespace


void luaE_markplain (const luaL_Reg *l) {
  for (; l->name != NULL; l++) {
    if (l->func != NULL)  /* not a placeholder */
      mark(l->func);
  }
}
