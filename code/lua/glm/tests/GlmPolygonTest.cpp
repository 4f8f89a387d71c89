// The polygon's point storage failing to grow: appending through
// __newindex or building through new raises a Lua error and keeps the
// polygon's points, never letting the allocator's exception through the
// Lua API. The storage fails on demand through this binary's own
// operator new; the Lua state allocates through its own allocator, which
// does not use it. And the registry's polygon metatable: the module's
// polygon table on every opening, and what new needs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "lauxlib.h"
#include "lualib.h"

#include "GlmCaller.hpp"

namespace {

// set by a test around the one call whose storage must fail
bool g_failAllocations = false;

}  // namespace

void *operator new(std::size_t size) {
  if (g_failAllocations)
    throw std::bad_alloc();
  if (void *p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}

// Every other form too, so that no allocation of the standard library pairs
// this file's free with the sanitizer's own new.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return g_failAllocations ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void *operator new[](std::size_t size) { return ::operator new(size); }
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept {
  return ::operator new(size, tag);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

namespace {

class PolygonStorage : public ::testing::Test {
 protected:
  GlmCaller lua;

  // runs the chunk with allocations failing; its error text, or "" on success
  std::string RunFailing(const char *chunk) {
    if (luaL_loadstring(lua.L, chunk) != LUA_OK)
      return lua_tostring(lua.L, -1);
    g_failAllocations = true;
    int status = lua_pcall(lua.L, 0, 0, 0);
    g_failAllocations = false;
    std::string error = status == LUA_OK ? "" : lua_tostring(lua.L, -1);
    lua_settop(lua.L, 0);
    return error;
  }

  lua_Integer Eval(const char *expression) {
    std::string chunk = std::string("return ") + expression;
    EXPECT_EQ(luaL_dostring(lua.L, chunk.c_str()), LUA_OK) << lua_tostring(lua.L, -1);
    lua_Integer v = lua_tointeger(lua.L, -1);
    lua_settop(lua.L, 0);
    return v;
  }
};

TEST_F(PolygonStorage, AppendThatCannotGrowIsALuaErrorAndKeepsThePoints) {
  ASSERT_EQ(luaL_dostring(lua.L, "p = glm.polygon.new({vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9)})"), LUA_OK);
  // appends until one needs more storage than the list holds
  std::string error = RunFailing("for i = #p + 1, 64 do p[i] = vec3(i, 0, 0) end");
  EXPECT_NE(error.find("unknown polygon error"), std::string::npos) << error;
  lua_Integer kept = Eval("#p");
  EXPECT_GE(kept, 3);
  EXPECT_LT(kept, 64);
  EXPECT_EQ(Eval("p[2] == vec3(4, 5, 6) and p[#p] == (#p == 3 and vec3(7, 8, 9) or vec3(#p, 0, 0)) and 1 or 0"), 1);
  // the polygon grows again once storage is there
  EXPECT_EQ(Eval("(function() p[#p + 1] = vec3(0, 0, 1) return #p end)()"), kept + 1);
}

TEST_F(PolygonStorage, NewThatCannotGrowIsALuaError) {
  std::string error = RunFailing("q = glm.polygon.new({vec3(1, 2, 3), vec3(4, 5, 6)})");
  EXPECT_NE(error.find("unknown polygon error"), std::string::npos) << error;
  // the half-built polygon is left to the collector, which frees it
  EXPECT_EQ(Eval("(function() collectgarbage() return #glm.polygon.new({vec3(1, 2, 3)}) end)()"), 1);
}

// the registry's metatable is the module's polygon table on every opening
TEST(PolygonMetatable, IsTheModulesPolygonTableOnEveryOpening) {
  GlmCaller lua;
  lua_State *L = lua.L;
  lua_getglobal(L, "glm");
  lua_getfield(L, -1, "polygon");
  ASSERT_EQ(luaL_getmetatable(L, "GLM_POLYGON"), LUA_TTABLE);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_pushcfunction(L, luaopen_glm);
  lua_call(L, 0, 1);
  lua_getfield(L, -1, "polygon");
  EXPECT_TRUE(lua_rawequal(L, -1, -3));
  lua_getfield(L, -1, "__name");
  EXPECT_STREQ(lua_tostring(L, -1), "GLM_POLYGON");
}

// new needs the registry's table to give its polygons
TEST(PolygonMetatable, NewWithoutTheRegistryTableIsAnError) {
  GlmCaller lua;
  lua_pushboolean(lua.L, 1);
  lua_setfield(lua.L, LUA_REGISTRYINDEX, "GLM_POLYGON");
  ASSERT_NE(luaL_dostring(lua.L, "return glm.polygon.new({vec3(1, 2, 3)})"), LUA_OK);
  EXPECT_NE(std::string(lua_tostring(lua.L, -1)).find("invalid polygon metatable"), std::string::npos) << lua_tostring(lua.L, -1);
}

}  // namespace
