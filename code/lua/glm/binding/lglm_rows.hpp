/*
** Registration rows: each function family exports its rows as a constant
** list of name/function pairs, which the module opening walks in order. A
** row without a function is a placeholder that the opening stores as
** false and overwrites later.
*/

#ifndef lglm_rows_hpp
#define lglm_rows_hpp

#include <cstddef>
#include <span>

#include "lua.h"


struct gLuaRow {
  const char *name;
  lua_CFunction func;
};

using gLuaRows = std::span<const gLuaRow>;

#endif
