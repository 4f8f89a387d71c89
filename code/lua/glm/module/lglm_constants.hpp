/* The module's numeric constants, stored in this order. */

#ifndef lglm_constants_hpp
#define lglm_constants_hpp

#include <span>

#include "lua.h"


struct gLuaConstant {
  const char *name;
  bool isinteger;
  lua_Number number;
  lua_Integer integer;
};

extern const std::span<const gLuaConstant> glm_constants;

#endif
