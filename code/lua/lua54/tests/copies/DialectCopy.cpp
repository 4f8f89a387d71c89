// A shared library holding its own copy of the dialect. Only the two
// functions below are exported; every Lua symbol stays hidden inside.

#include <cstring>
#include <string>

#include "lauxlib.h"
#include "lualib.h"
#include "orbicle.h"

namespace {

int approve(const char *, size_t) { return 1; }

}  // namespace

// Runs 'code' in a fresh state of this copy; returns the text of its first
// result or of its error (valid until the next call).
extern "C" __attribute__((visibility("default"))) const char *dialect_copy_run(const char *code) {
  static std::string result;
  lua_State *L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, code) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
    result = std::string("error: ") + lua_tostring(L, -1);
  else
    result = luaL_tolstring(L, -1, nullptr);
  lua_close(L);
  return result.c_str();
}

// Installs an approving hook through the exported pointer of this copy.
extern "C" __attribute__((visibility("default"))) void dialect_copy_approve_binary() {
  pUndumpHook = approve;
}
