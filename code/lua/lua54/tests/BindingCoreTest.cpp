// The math module's binding core: scalar readers, the output-matrix rule
// and the shape check.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "LuaStateTest.h"
#include "lauxlib.h"
#include "lualib.h"
#include "orbicle.h"

#include "lblob.h"
#include "lglm_base.hpp"
#include "lglm_results.hpp"

namespace {

// Calls 'reader' on argument 1 of a Lua call and returns its value as text,
// or the error message.
template <typename T, int (*Reader)(lua_State *, int, T &)>
int readfirst(lua_State *L) {
  // An error raised inside Reader leaves before the push, so Call sees the message instead of a
  // value. Narrow types such as uint8_t promote to int in std::to_string, so false reads back as
  // "0" and not as a character; float and double print six decimals.
  T out{};
  Reader(L, 1, out);
  lua_pushstring(L, std::to_string(out).c_str());
  return 1;
}

class BindingCore : public LuaStateTest {
 protected:
  // Publishes the function as the global 'f', because the error texts expected below name it that
  // way, and takes the arguments as Lua source. A chunk that fails to load and a call that raises
  // both come back as "error: " plus the message.
  std::string Call(lua_CFunction f, const char *args) {
    lua_pushcfunction(L, f);
    lua_setglobal(L, "f");
    std::string code = std::string("return f(") + args + ")";
    if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
      std::string msg = std::string("error: ") + lua_tostring(L, -1);
      lua_pop(L, 1);
      return msg;
    }
    std::string result = luaL_tolstring(L, -1, nullptr);
    // luaL_tolstring pushed the text on top of the result, so two values go; the error path above
    // holds only the message.
    lua_pop(L, 2);
    return result;
  }
};

// Floats truncate toward zero and then wrap to the narrower type: 65537.5 becomes 65537 and,
// modulo 65536, 1. An integer keeps its low bits, so 1 << 40 reads as 0, while the float 2^40
// gives the minimum int32. Strings are stricter than floats: '3.0' passes, '3.9' raises. 16777217
// is 2^24 + 1, which a float rounds to 16777216.
TEST_F(BindingCore, ScalarReadersConvertAsTheirTablesSay) {
  struct Case { lua_CFunction reader; const char *arg; const char *expected; };
  const Case cases[] = {
      {readfirst<lua_Integer, gLuaBase::ReadInteger>, "3.9", "3"},
      {readfirst<lua_Integer, gLuaBase::ReadInteger>, "-3.9", "-3"},
      {readfirst<lua_Integer, gLuaBase::ReadInteger>, "'3.0'", "3"},
      {readfirst<lua_Integer, gLuaBase::ReadInteger>, "true", "1"},
      {readfirst<lua_Integer, gLuaBase::ReadInteger>, "0/0", "-9223372036854775808"},
      {readfirst<lua_Integer, gLuaBase::ReadInteger>, "'3.9'",
       "error: [string \"return f('3.9')\"]:1: bad argument #1 to 'f' (number has no integer representation)"},
      {readfirst<std::int32_t, gLuaBase::ReadInt>, "1 << 40", "0"},
      {readfirst<std::int32_t, gLuaBase::ReadInt>, "2^40", "-2147483648"},
      {readfirst<std::uint32_t, gLuaBase::ReadUInt>, "-1.0", "4294967295"},
      {readfirst<std::uint64_t, gLuaBase::ReadUInt64>, "2^63", "9223372036854775808"},
      {readfirst<std::uint64_t, gLuaBase::ReadUInt64>, "2^64", "9223372036854775808"},
      {readfirst<std::uint64_t, gLuaBase::ReadUInt64>, "-1", "18446744073709551615"},
      {readfirst<std::uint16_t, gLuaBase::ReadUInt16>, "65537.5", "1"},
      {readfirst<std::uint8_t, gLuaBase::ReadUInt8>, "false", "0"},
      {readfirst<float, gLuaBase::ReadFloat>, "16777217", "16777216.000000"},
      {readfirst<double, gLuaBase::ReadDouble>, "' 2 '", "2.000000"},
      {readfirst<double, gLuaBase::ReadDouble>, "",
       "error: [string \"return f()\"]:1: bad argument #1 to 'f' (number expected, got no value)"},
      {readfirst<double, gLuaBase::ReadDouble>, "vector2(1, 2)",
       "error: [string \"return f(vector2(1, 2))\"]:1: bad argument #1 to 'f' (number expected, got vector)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Call(c.reader, c.arg), c.expected) << c.arg;
}

TEST_F(BindingCore, BlobsReadAsNumeralsLikeStrings) {
  // Blobs hold at least 41 bytes; a numeral may end in blanks.
  TString *blob = luaS_createblob(L, 41);
  std::memset(getstr(blob), ' ', 41);
  getstr(blob)[0] = '2';
  // The blob is not reachable until this store, and nothing between its creation and here
  // allocates, so the collector cannot run in between. The top is raised by hand because
  // setsvalue2s only writes the slot.
  setsvalue2s(L, L->top, blob);
  L->top++;
  lua_setglobal(L, "blob");
  EXPECT_EQ(Call(readfirst<double, gLuaBase::ReadDouble>, "blob"), "2.000000");
}


// f(...) pushes a 4x4 matrix of twos under the output-matrix rule at argument 1
int pushtwos(lua_State *L) {
  // glm::mat4(2.0f) sets the diagonal and leaves the rest zero, so the first column reads 2, 0, 0,
  // 0.
  gLuaBase base(L);
  return PushMat<4, 4>(base, glm::mat4(2.0f));
}

TEST_F(BindingCore, OutputMatrixIsReshapedAndReturned) {
  // A number in the output position is passed over: the result has the same text as with no
  // argument.
  EXPECT_EQ(Call(pushtwos, ""), Call(pushtwos, "7"));
  luaL_dostring(L, "out = mat2()");
  lua_pushcfunction(L, pushtwos);
  lua_setglobal(L, "f");
  // The four results sit at -4 to -1. 'out' began as 2x2, so a length of 4 shows that the same
  // object took the new shape.
  ASSERT_EQ(luaL_dostring(L, "r = f(out) return rawequal(r, out), #out, out[1], f({}) ~= nil"), LUA_OK);
  EXPECT_TRUE(lua_toboolean(L, -4));
  EXPECT_EQ(lua_tointeger(L, -3), 4);
  EXPECT_STREQ(luaL_tolstring(L, -2, nullptr), "vec4(2.000000, 0.000000, 0.000000, 0.000000)");
}

int needs4x4(lua_State *L) {
  gLuaBase base(L);
  glm::mat4 m;
  mat_checkshape<4, 4>(base, 1, m);
  // The last diagonal element shows that the whole matrix was copied; mat4(3) gives 3.0 here.
  lua_pushnumber(L, m[3][3]);
  return 1;
}

TEST_F(BindingCore, ShapeCheckRefusesOtherShapes) {
  EXPECT_EQ(Call(needs4x4, "mat4(3)"), "3.0");
  EXPECT_EQ(Call(needs4x4, "mat3()"), "error: [string \"return f(mat3())\"]:1: invalid matrix structure");
}

}  // namespace
