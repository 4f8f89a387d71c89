#pragma once

// A fresh state with the standard libraries for each test of a dialect's C
// interface, and the two ways those tests run Lua.

#include <gtest/gtest.h>

#include <string>

#include "lauxlib.h"
#include "lualib.h"

class LuaStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
  }
  void TearDown() override { lua_close(L); }

  // Runs 'code' and leaves its results on the stack; fails the test on error.
  void Eval(const char *code, int results = 1) {
    ASSERT_EQ(luaL_loadstring(L, code), LUA_OK) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, results, 0), LUA_OK) << lua_tostring(L, -1);
  }

  // Calls 'f' protected, as the global 'f', with the values of 'args', so
  // that its messages name it and carry the chunk's position; returns the
  // error message, or "" when it succeeded.
  std::string Protected(lua_CFunction f, const char *args) {
    lua_pushcfunction(L, f);
    lua_setglobal(L, "f");
    std::string code = std::string("f(") + args + ")";
    if (luaL_loadstring(L, code.c_str()) != LUA_OK)
      return "syntax";
    if (lua_pcall(L, 0, 0, 0) == LUA_OK)
      return "";
    std::string msg = lua_tostring(L, -1);
    lua_pop(L, 1);
    return msg;
  }

  lua_State *L = nullptr;
};
