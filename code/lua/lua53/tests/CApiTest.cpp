// The 5.3 dialect's C interface: the vector kinds, pushing and checking
// vectors, their text through the stock functions, and lua_pushprotos.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "LuaStateTest.h"
#include "lauxlib.h"
#include "lualib.h"

#include "lobject.h"
#include "lstate.h"

namespace {

using Dialect53 = LuaStateTest;

TEST_F(Dialect53, KindsAreFourToSevenAndTheLaterKindsMoveUpByFour) {
  Eval("return vector2(1, 2), vector3(1, 2, 3), vector4(1, 2, 3, 4), quat(1, 0, 0, 0), 's', {}, print", 7);
  const int kinds[] = {LUA_TVECTOR2, LUA_TVECTOR3, LUA_TVECTOR4, LUA_TQUAT, LUA_TSTRING, LUA_TTABLE, LUA_TFUNCTION};
  const int numbers[] = {4, 5, 6, 7, 8, 9, 10};
  const char *names[] = {"vector2", "vector3", "vector4", "quat", "string", "table", "function"};
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(lua_type(L, i + 1), kinds[i]);
    EXPECT_EQ(kinds[i], numbers[i]);
    EXPECT_STREQ(lua_typename(L, kinds[i]), names[i]);
  }
  EXPECT_EQ(LUA_TUSERDATA, 11);
  EXPECT_EQ(LUA_TTHREAD, 12);
  EXPECT_EQ(LUA_NUMTAGS, 13);
  EXPECT_STREQ(lua_typename(L, LUA_TNONE), "no value");
  EXPECT_STREQ(lua_typename(L, 13), "proto");
  EXPECT_EQ(alignof(TValue), 16u);
}

TEST_F(Dialect53, PushedVectorsReadBackThroughTheCheckers) {
  lua_pushvector2(L, 1, 2);
  lua_pushvector3(L, 3, 4, 5);
  lua_pushvector4(L, 6, 7, 8, 9);
  lua_pushquat(L, 1, 2, 3, 4);
  float x = 0, y = 0, z = 0, w = 0;
  luaL_checkvector2(L, 1, &x, &y);
  EXPECT_EQ(x, 1.0f); EXPECT_EQ(y, 2.0f);
  luaL_checkvector3(L, 2, &x, &y, &z);
  EXPECT_EQ(x, 3.0f); EXPECT_EQ(y, 4.0f); EXPECT_EQ(z, 5.0f);
  luaL_checkvector4(L, -2, &x, &y, &z, &w);
  EXPECT_EQ(x, 6.0f); EXPECT_EQ(w, 9.0f);
  luaL_checkquat(L, -1, &w, &x, &y, &z);
  EXPECT_EQ(w, 1.0f); EXPECT_EQ(x, 2.0f); EXPECT_EQ(y, 3.0f); EXPECT_EQ(z, 4.0f);
  // stored scalar last, scripts see it first
  EXPECT_EQ(vvalue((L->top - 1))[3], 1.0f);
  EXPECT_STREQ(lua_tostring(L, -1), "quat(1, 2, 3, 4)");
  EXPECT_EQ(lua_gettop(L), 4);
}

TEST_F(Dialect53, ACheckerTakesExactlyItsKind) {
  struct Case {
    lua_CFunction check;
    const char *args;
    const char *message;
  };
  const Case cases[] = {
      {[](lua_State *L) { float x, y, z; luaL_checkvector3(L, 1, &x, &y, &z); return 0; },
       "vector4(1, 2, 3, 4)", "bad argument #1 to 'f' (vector3 expected, got vector4)"},
      {[](lua_State *L) { float x, y, z; luaL_checkvector3(L, 1, &x, &y, &z); return 0; },
       "", "bad argument #1 to 'f' (vector3 expected, got no value)"},
      {[](lua_State *L) { float w, x, y, z; luaL_checkquat(L, 2, &w, &x, &y, &z); return 0; },
       "1, vector4(1, 0, 0, 0)", "bad argument #2 to 'f' (quat expected, got vector4)"},
      {[](lua_State *L) { float x, y, z, w; luaL_checkvector4(L, 1, &x, &y, &z, &w); return 0; },
       "quat(1, 0, 0, 0)", "bad argument #1 to 'f' (vector4 expected, got quat)"},
      {[](lua_State *L) { float x, y; luaL_checkvector2(L, 1, &x, &y); return 0; },
       "3", "bad argument #1 to 'f' (vector2 expected, got number)"},
      {[](lua_State *L) { luaL_checknumber(L, 1); return 0; },
       "vector2(1, 2)", "bad argument #1 to 'f' (number expected, got vector2)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Protected(c.check, c.args), std::string("[string \"f(") + c.args + ")\"]:1: " + c.message);
}

TEST_F(Dialect53, ToLStringGivesEveryForm) {
  struct Case {
    const char *value;
    const char *text;
  };
  const Case cases[] = {
      {"quat(1, 2, 3, 4)", "quat(1, 2, 3, 4)"},
      {"vector2(0.5, 2)", "vector2(0.5, 2)"},
      {"vector3(0.1, -0.0, 1e10)", "vector3(0.1, -0, 1e+10)"},
      {"vector4(1, 2, 3, 4)", "vector4(1, 2, 3, 4)"},
      {"3.0", "3.0"},
      {"-7", "-7"},
      {"nil", "nil"},
      {"false", "false"},
  };
  for (const Case &c : cases) {
    Eval((std::string("return ") + c.value).c_str());
    size_t len = 0;
    EXPECT_STREQ(luaL_tolstring(L, -1, &len), c.text) << c.value;
    EXPECT_EQ(len, std::string(c.text).size());
    lua_settop(L, 0);
  }
  Eval("return setmetatable({}, {__name = 'Named'})");
  char expected[64];
  std::snprintf(expected, sizeof expected, "table: %p", lua_topointer(L, 1));
  EXPECT_STREQ(luaL_tolstring(L, 1, nullptr), expected);
}

TEST_F(Dialect53, ToLStringOfATableFromTostringIsNullAndStays) {
  Eval("debug.setmetatable(vector3(0, 0, 0), {__tostring = function() return {} end}) return vector3(1, 2, 3)");
  size_t len = 99;
  EXPECT_EQ(luaL_tolstring(L, 1, &len), nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(lua_type(L, -1), LUA_TTABLE);
  EXPECT_EQ(lua_gettop(L), 2);
}

TEST_F(Dialect53, VectorsAreStringsConvertedInPlace) {
  lua_pushvector3(L, 1, 2, 3);
  EXPECT_TRUE(lua_isstring(L, 1));
  EXPECT_FALSE(lua_isnumber(L, 1));
  EXPECT_TRUE(lua_toboolean(L, 1));
  EXPECT_EQ(lua_rawlen(L, 1), 0u);
  int isnum = 1;
  EXPECT_EQ(lua_tonumberx(L, 1, &isnum), 0.0);
  EXPECT_EQ(isnum, 0);
  size_t len = 0;
  EXPECT_STREQ(lua_tolstring(L, 1, &len), "vector3(1, 2, 3)");
  EXPECT_EQ(len, 16u);
  EXPECT_EQ(lua_type(L, 1), LUA_TSTRING);

  auto checkstring = [](lua_State *L) {
    lua_pushstring(L, luaL_checkstring(L, 1));
    lua_setglobal(L, "got");
    return 0;
  };
  EXPECT_EQ(Protected(checkstring, "vector2(1, 2)"), "");
  lua_getglobal(L, "got");
  EXPECT_STREQ(lua_tostring(L, -1), "vector2(1, 2)");
}

TEST_F(Dialect53, EqualityArithmeticAndMetatablesGoThroughTheKind) {
  lua_pushvector2(L, 0, 1);
  lua_pushvector2(L, -0.0f, 1);
  lua_pushvector4(L, 0, 1, 0, 0);
  EXPECT_TRUE(lua_rawequal(L, 1, 2));
  EXPECT_TRUE(lua_compare(L, 1, 2, LUA_OPEQ));
  EXPECT_FALSE(lua_rawequal(L, 1, 3));
  lua_settop(L, 1);
  lua_pushvector2(L, 2, 2);
  lua_arith(L, LUA_OPADD);
  float x, y;
  luaL_checkvector2(L, -1, &x, &y);
  EXPECT_EQ(x, 2.0f);
  EXPECT_EQ(y, 3.0f);
  lua_settop(L, 0);

  lua_pushvector3(L, 1, 1, 1);
  EXPECT_FALSE(lua_getmetatable(L, 1));
  lua_newtable(L);
  lua_setmetatable(L, 1);
  lua_pushvector3(L, 5, 5, 5);
  EXPECT_TRUE(lua_getmetatable(L, -1));  // one metatable for the whole kind
  lua_pushvector2(L, 5, 5);
  EXPECT_FALSE(lua_getmetatable(L, -1));
}

TEST_F(Dialect53, PushProtosPushesEveryFunctionOfAChunkInPreOrder) {
  ASSERT_EQ(luaL_loadstring(L,
                            "local function a()\n"
                            "  local function b() end\n"
                            "  local function c()\n"
                            "  end\n"
                            "end"),
            LUA_OK);
  const void *proto = clLvalue((L->top - 1))->p;
  EXPECT_EQ(lua_pushprotos(L, proto), 4);
  EXPECT_EQ(lua_gettop(L), 5);
  const int firstlines[] = {0, 1, 2, 3};
  for (int i = 0; i < 4; i++) {
    lua_Debug ar;
    lua_pushvalue(L, 2 + i);
    ASSERT_TRUE(lua_getinfo(L, ">S", &ar));
    EXPECT_EQ(ar.linedefined, firstlines[i]) << "closure " << i;
  }
}

TEST_F(Dialect53, AnArgumentErrorOfTheReceiverNamesBadSelf) {
  auto method = [](lua_State *L) { return luaL_argerror(L, 1, "broken"); };
  lua_newtable(L);
  lua_pushcfunction(L, method);
  lua_setfield(L, -2, "m");
  lua_setglobal(L, "obj");
  ASSERT_EQ(luaL_loadstring(L, "obj:m()"), LUA_OK);
  ASSERT_NE(lua_pcall(L, 0, 0, 0), LUA_OK);
  EXPECT_STREQ(lua_tostring(L, -1), "[string \"obj:m()\"]:1: calling 'm' on bad self (broken)");
}

}  // namespace
