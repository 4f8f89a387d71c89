#pragma once

// What replaces the libraries' own console functions at the end of boot:
// the global `print`, the global `require` and the state's warning function.
// Printed text goes to "script:<resource>", warnings to
// "script:<resource>:warning".

#include "lua.h"

namespace ky
{
int LuaPrint(lua_State* L);
int LuaRequire(lua_State* L);
void LuaWarning(void* userData, const char* message, int toContinue);
}
