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

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "lplainfuncs.h"


namespace {

/* a power of two, well above the libraries' few hundred functions; a
   function that finds no slot stays unmarked, which is only slower */
constexpr std::size_t kSlotBits = 10;
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;

std::atomic<lua_CFunction> slots[kSlots];

std::size_t firstslot (lua_CFunction f) {
  auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(f));
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits));
}

void mark (lua_CFunction f) {
  std::size_t i = firstslot(f);
  for (std::size_t probes = 0; probes < kSlots; probes++, i = (i + 1) & (kSlots - 1)) {
    lua_CFunction seen = slots[i].load(std::memory_order_acquire);
    if (seen == nullptr &&
        slots[i].compare_exchange_strong(seen, f, std::memory_order_acq_rel))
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


int luaE_isplain (lua_CFunction f) {
  std::size_t i = firstslot(f);
  for (std::size_t probes = 0; probes < kSlots; probes++, i = (i + 1) & (kSlots - 1)) {
    lua_CFunction seen = slots[i].load(std::memory_order_acquire);
    if (seen == f)
      return 1;
    if (seen == nullptr)
      return 0;
  }
  return 0;
}
