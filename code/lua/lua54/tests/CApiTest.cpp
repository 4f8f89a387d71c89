// The dialect's C API: the changed stock functions and the additions for
// vectors, quaternions, matrices, blobs and prototype lists.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LuaStateTest.h"
#include "lauxlib.h"
#include "lualib.h"
#include "orbicle.h"

#include "lobject.h"
#include "lstate.h"
#include "ltable.h"

namespace {

using DialectState = LuaStateTest;

// A quaternion shares its basic type with the vectors and differs only in its variant tag, so
// lua_type cannot tell them apart; lua_isquat can.
TEST_F(DialectState, TypeCodesNameEveryVectorKindVector) {
  Eval("return quat(), mat2(), vector2(1, 2)", 3);
  EXPECT_EQ(lua_type(L, 1), LUA_TVECTOR);
  EXPECT_EQ(lua_type(L, 2), LUA_TMATRIX);
  EXPECT_EQ(lua_type(L, 3), 4);
  EXPECT_STREQ(lua_typename(L, 4), "vector");
  EXPECT_STREQ(lua_typename(L, LUA_TMATRIX), "matrix");
  EXPECT_STREQ(lua_typename(L, LUA_TSTRING), "string");
  EXPECT_STREQ(lua_typename(L, 12), "proto");
}

// The raw length counts components, or columns for a matrix, so mat3x2 gives 3. The length
// operator gives the magnitude: sqrt(9 + 16 + 0) = 5.0, which luaL_len accepts because it has an
// exact integer form.
TEST_F(DialectState, RawLengthIsTheDimensionWhileTheOperatorMeasures) {
  Eval("return vector3(3, 4, 0), quat(), mat3x2()", 3);
  EXPECT_EQ(lua_rawlen(L, 1), 3u);
  EXPECT_EQ(lua_rawlen(L, 2), 4u);
  EXPECT_EQ(lua_rawlen(L, 3), 3u);
  lua_len(L, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 5.0);
  EXPECT_EQ(luaL_len(L, 1), 5);
}

// The magnitude of (1, 1) is about 1.414, so luaL_len has no integer to return and raises.
TEST_F(DialectState, LengthThatIsNoIntegerIsRefusedByTheAuxiliaryLength) {
  EXPECT_NE(Protected([](lua_State *L) { return static_cast<int>(luaL_len(L, 1)); }, "vector2(1, 1)")
                .find("object length is not an integer"),
            std::string::npos);
}

// The conversion happens in place, as lua_tolstring does with numbers, so a caller that still
// needs the vector must copy it first. A matrix is not converted and gives NULL; luaL_tolstring is
// the way to its text.
TEST_F(DialectState, ToStringReplacesTheVectorInItsSlot) {
  Eval("return vector3(1, 2, 3)");
  size_t len = 0;
  const char *s = lua_tolstring(L, 1, &len);
  EXPECT_STREQ(s, "vec3(1.000000, 2.000000, 3.000000)");
  EXPECT_EQ(len, std::strlen(s));
  EXPECT_EQ(lua_type(L, 1), LUA_TSTRING);
  Eval("return mat2()");
  EXPECT_EQ(lua_tolstring(L, -1, nullptr), nullptr);
  EXPECT_STREQ(luaL_tolstring(L, -1, nullptr), "mat2x2((1.000000, 0.000000), (0.000000, 1.000000))");
}

// An empty text from Protected means the call raised nothing, so the first check passes only if
// the slot became a string.
TEST_F(DialectState, CheckStringAcceptsVectorsAndCheckNumberRefusesThem) {
  EXPECT_EQ(Protected([](lua_State *L) {
              luaL_checkstring(L, 1);
              return lua_type(L, 1) == LUA_TSTRING ? 0 : luaL_error(L, "slot still holds a vector");
            }, "vector2(1, 2)"), "");
  EXPECT_NE(Protected([](lua_State *L) { luaL_checknumber(L, 1); return 0; }, "quat()")
                .find("number expected, got vector"),
            std::string::npos);
}

// The three bytes of 'abc' are followed by 38 zeros to reach 41. The conversion changes the stack
// slot alone, so the global 's' keeps its string.
TEST_F(DialectState, BlobOfAShortStringIsPaddedAndReplacesOnlyThatSlot) {
  Eval("s = 'abc' return s");
  size_t len = 0;
  char *bytes = lua_toblob(L, 1, &len);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(len, 41u);
  EXPECT_EQ(std::memcmp(bytes, "abc", 3), 0);
  for (size_t i = 3; i < len; i++)
    EXPECT_EQ(bytes[i], 0) << i;
  size_t again = 0;
  // A slot that already holds a blob is returned as it is, with the same address; a second
  // conversion would lose writes made through the first pointer.
  EXPECT_EQ(lua_toblob(L, 1, &again), bytes);
  EXPECT_EQ(again, len);
  bytes[0] = 'X';
  lua_getglobal(L, "s");
  EXPECT_STREQ(lua_tostring(L, -1), "abc");
  EXPECT_EQ(lua_rawlen(L, 1), 41u);
  lua_pushvalue(L, 1);
  EXPECT_EQ(lua_compare(L, 1, -1, LUA_OPEQ), 1);
  // A string with the same bytes is not raw-equal to the blob, which equals itself, yet the
  // ordering comparison goes by content and finds them in order.
  lua_pushlstring(L, bytes, len);
  EXPECT_EQ(lua_rawequal(L, 1, -1), 0);
  EXPECT_EQ(lua_compare(L, -1, 1, LUA_OPLE), 1);
}

TEST_F(DialectState, BlobOfANonStringIsNull) {
  lua_pushinteger(L, 5);
  size_t len = 99;
  // The length starts at 99 to show that a failed call sets it to 0; the number stays in its slot.
  EXPECT_EQ(lua_toblob(L, 1, &len), nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(lua_type(L, 1), LUA_TNUMBER);
}

TEST_F(DialectState, WeakTablesClearBlobsButKeepStrings) {
  Eval("weak = setmetatable({}, {__mode = 'v'}) return string.rep('y', 60)");
  lua_toblob(L, 1, nullptr);
  lua_getglobal(L, "weak");
  lua_pushvalue(L, 1);
  lua_rawseti(L, -2, 1);
  lua_pushstring(L, std::string(60, 'y').c_str());
  lua_rawseti(L, -2, 2);
  // The stack must be emptied first, or its references would keep the blob alive. Afterwards only
  // the weak table refers to either value: the blob is collected like an object, while the string
  // counts as a plain value and stays.
  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT);
  Eval("return weak[1], weak[2]", 2);
  EXPECT_TRUE(lua_isnil(L, 1));
  EXPECT_EQ(lua_rawlen(L, 2), 60u);
}

// Keys are integers from 1 and component values are floats. As with tables, each value must be
// popped and its key left for the next call; the last call removes the key and pushes nothing.
TEST_F(DialectState, NextWalksVectorComponentsAndMatrixColumns) {
  Eval("return vector2(5, 6)");
  lua_pushnil(L);
  ASSERT_EQ(lua_next(L, 1), 1);
  EXPECT_EQ(lua_tointeger(L, -2), 1);
  EXPECT_EQ(lua_tonumber(L, -1), 5.0);
  EXPECT_TRUE(lua_isnumber(L, -1) && !lua_isinteger(L, -1));
  lua_pop(L, 1);
  ASSERT_EQ(lua_next(L, 1), 1);
  EXPECT_EQ(lua_tointeger(L, -2), 2);
  EXPECT_EQ(lua_tonumber(L, -1), 6.0);
  lua_pop(L, 1);
  EXPECT_EQ(lua_next(L, 1), 0);
  EXPECT_EQ(lua_gettop(L), 1);

  lua_settop(L, 0);
  Eval("return quat(1, 2, 3, 4)");
  double seen[4];
  lua_pushnil(L);
  for (double &v : seen) {
    ASSERT_EQ(lua_next(L, 1), 1);
    v = lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
  // quat(1, 2, 3, 4) takes w first, but the walk goes x, y, z, w, so it begins with 2 and ends
  // with 1.
  EXPECT_EQ(seen[0], 2.0);
  EXPECT_EQ(seen[3], 1.0);
  EXPECT_EQ(lua_next(L, 1), 0);

  // The low 32 bits of 2^32 are zero, so a key cut to an int would look like 0. The walk has to
  // end here instead.
  lua_pushnumber(L, 4294967296.0);
  EXPECT_EQ(lua_next(L, 1), 0);
  EXPECT_EQ(lua_gettop(L), 1);

  lua_settop(L, 0);
  Eval("return mat3x2()");
  // The walk can start from a given key: 2 leads to column 3, which is all zero because the
  // identity diagonal of a 3x2 matrix ends at row 2.
  lua_pushinteger(L, 2);
  ASSERT_EQ(lua_next(L, 1), 1);
  EXPECT_EQ(lua_tointeger(L, -2), 3);
  EXPECT_STREQ(luaL_tolstring(L, -1, nullptr), "vec2(0.000000, 0.000000)");
}

TEST_F(DialectState, GetiOnAMatrixGivesNilWhereTheInterpreterUsesIndex) {
  // debug.setmetatable on a matrix sets the metatable for the whole type, so 'm' has the '__index'
  // too. lua_geti on the missing column 4 does not call it, while m[4] in Lua code does.
  Eval("debug.setmetatable(mat2(), {__index = function() return 'meta' end}) m = mat3() return m");
  EXPECT_EQ(lua_geti(L, 1, 4), LUA_TNIL);
  EXPECT_EQ(lua_geti(L, 1, 2), LUA_TVECTOR);
  Eval("return m[4]");
  EXPECT_STREQ(lua_tostring(L, -1), "meta");
}

// Column 5 is one past the end of a mat4. The raw write reports the dimension, while the ordinary
// write reports an index error. A vector refuses the write even for a component it has, such as x.
TEST_F(DialectState, RawSetiRaisesWhereSetiFallsBackToTheIndexError) {
  EXPECT_NE(Protected([](lua_State *L) {
              lua_pushvalue(L, 2);
              lua_rawseti(L, 1, 5);
              return 0;
            }, "mat4(), vector4(1, 1, 1, 1)").find("invalid matrix dimension"),
            std::string::npos);
  EXPECT_NE(Protected([](lua_State *L) {
              lua_pushvalue(L, 2);
              lua_seti(L, 1, 5);
              return 0;
            }, "mat4(), vector4(1, 1, 1, 1)").find("attempt to index a matrix value"),
            std::string::npos);
  EXPECT_NE(Protected([](lua_State *L) {
              lua_pushinteger(L, 1);
              lua_setfield(L, 1, "x");
              return 0;
            }, "vector3(1, 2, 3)").find("attempt to mutate a vector value"),
            std::string::npos);
}

TEST_F(DialectState, RawGetReadsComponentsAndColumnsOnly) {
  Eval("return vector3(1, 2, 3), mat2()", 2);
  // Float keys are floored, so 2.9 reads component 2. Of the string keys, "n" gives the dimension,
  // but "xy" is nil because raw access does not build new vectors.
  lua_pushnumber(L, 2.9);
  EXPECT_EQ(lua_rawget(L, 1), LUA_TNUMBER);
  EXPECT_EQ(lua_tonumber(L, -1), 2.0);
  lua_pushstring(L, "n");
  lua_rawget(L, 1);
  EXPECT_EQ(lua_tointeger(L, -1), 3);
  lua_pushstring(L, "xy");
  EXPECT_EQ(lua_rawget(L, 1), LUA_TNIL);
  EXPECT_EQ(lua_rawgeti(L, 1, 4), LUA_TNIL);
  EXPECT_EQ(lua_rawgeti(L, 2, 2), LUA_TVECTOR);
  lua_pushstring(L, "x");
  EXPECT_EQ(lua_rawget(L, 2), LUA_TNIL);
}

TEST_F(DialectState, PushvecnGivesAFloatForOneComponent) {
  const float f[4] = {1.5f, 2, 3, 4};
  lua_pushvecn(L, f, 1);
  EXPECT_FALSE(lua_isinteger(L, -1));
  EXPECT_EQ(lua_tonumber(L, -1), 1.5);
  lua_pushvecn(L, f, 4);
  EXPECT_STREQ(luaL_tolstring(L, -1, nullptr), "vec4(1.500000, 2.000000, 3.000000, 4.000000)");
  lua_pushvector3(L, f);
  EXPECT_STREQ(luaL_tolstring(L, -1, nullptr), "vec3(1.500000, 2.000000, 3.000000)");
}

// A number counts as dimension 1. On refusal the output is left alone, which is why 'dim' starts
// at -1.
TEST_F(DialectState, VecdimAnswersNumbersAndVectorsButNotQuaternions) {
  Eval("return quat(), 7, vector3(0, 0, 0), 'x'", 4);
  int dim = -1;
  EXPECT_FALSE(lua_vecdim(L, 1, &dim));
  EXPECT_EQ(dim, -1);
  EXPECT_TRUE(lua_vecdim(L, 2, &dim));
  EXPECT_EQ(dim, 1);
  EXPECT_TRUE(lua_vecdim(L, 3, &dim));
  EXPECT_EQ(dim, 3);
  EXPECT_FALSE(lua_vecdim(L, 4, &dim));
  EXPECT_TRUE(lua_isquat(L, 1));
  EXPECT_FALSE(lua_isquat(L, 3));
}

// In these cases the tag follows the count of numeric fields, while each value keeps the place of
// its letter. {x = 1, z = 3} has two, so it is a vector2 whose second component is 0; {y = 5} has
// one, so it is a number with 5 in f[1]. The string '4' is not counted.
TEST_F(DialectState, VecRecordReadsTablesByTheirFieldLetters) {
  struct Case { const char *code; int tag; float f0, f1; };
  const Case cases[] = {
      {"return {x = 1, y = 2}", LUA_VVECTOR2, 1, 2},
      {"return {x = 1, z = 3}", LUA_VVECTOR2, 1, 0},
      {"return {y = 5}", 0x13, 0, 5},
      {"return {}", 0, 0, 0},
      {"return {x = 1, y = 2, z = 3, w = '4'}", LUA_VVECTOR3, 1, 2},
  };
  for (const Case &c : cases) {
    Eval(c.code);
    lua_VecRecord rec{};
    EXPECT_EQ(lua_tovecrecord(L, -1, LUA_VECREC_TABLE, &rec), c.tag) << c.code;
    if (c.tag != 0) {
      EXPECT_EQ(rec.f[0], c.f0) << c.code;
      EXPECT_EQ(rec.f[1], c.f1) << c.code;
    }
    // Without LUA_VECREC_TABLE a table is refused, and the record pointer may then be null.
    EXPECT_EQ(lua_tovecrecord(L, -1, 0, nullptr), 0) << c.code;
    lua_pop(L, 1);
  }
  lua_pushinteger(L, 3);
  EXPECT_EQ(lua_tovecrecord(L, -1, LUA_VECREC_NONUMBER, nullptr), 0);
}

TEST_F(DialectState, VecRecordRoundTripsQuaternionsAndNumbers) {
  Eval("return quat(1, 2, 3, 4), 2", 2);
  lua_VecRecord rec{};
  ASSERT_EQ(lua_tovecrecord(L, 1, 0, &rec), LUA_VQUAT);
  EXPECT_EQ(rec.f[0], 2.0f);  // x, y, z, w
  EXPECT_EQ(rec.f[3], 1.0f);
  lua_pushvecrecord(L, &rec, LUA_VQUAT);
  EXPECT_EQ(lua_compare(L, 1, -1, LUA_OPEQ), 1);
  // The integer 2 is recorded under the float tag 0x13, so pushing it back gives 2.0 and its
  // integer subtype is lost.
  ASSERT_EQ(lua_tovecrecord(L, 2, 0, &rec), 0x13);
  lua_pushvecrecord(L, &rec, 0x13);
  EXPECT_FALSE(lua_isinteger(L, -1));
  EXPECT_EQ(lua_tonumber(L, -1), 2.0);
  lua_pushvecrecord(L, &rec, 0x46);
  EXPECT_TRUE(lua_isnil(L, -1));
}

TEST_F(DialectState, PushMatrixRefusesShapesOutsideTwoToFour) {
  lua_MatRecord rec{};
  rec.columns = 5;
  rec.rows = 4;
  // A refused shape returns 0 and leaves the stack unchanged, so a caller must test the result
  // before using the top.
  EXPECT_EQ(lua_pushmatrix(L, &rec), 0);
  EXPECT_EQ(lua_gettop(L), 0);
  rec.columns = 2;
  rec.rows = 2;
  rec.m[0] = 1;
  // With two rows the columns are packed without padding, so m[3] is the second row of the second
  // column.
  rec.m[3] = 4;
  EXPECT_EQ(lua_pushmatrix(L, &rec), 1);
  EXPECT_STREQ(luaL_tolstring(L, -1, nullptr), "mat2x2((1.000000, 0.000000), (0.000000, 4.000000))");
}

TEST_F(DialectState, FieldsAndColumnsSpreadOnTheStack) {
  Eval("return quat(), mat2x3(), 'other'", 3);
  // The fields come out in storage order, unlike lua_tovecrecord, which puts x first.
  EXPECT_EQ(lua_pushvecfields(L, 1), 4);
  EXPECT_EQ(lua_tonumber(L, -4), 1.0);  // w first, as stored
  // Dropping the spread fields makes index 4 the first column pushed next.
  lua_settop(L, 3);
  EXPECT_EQ(lua_pushmatcols(L, 2), 2);
  EXPECT_STREQ(luaL_tolstring(L, 4, nullptr), "vec3(1.000000, 0.000000, 0.000000)");
  lua_settop(L, 3);
  EXPECT_EQ(lua_pushmatcols(L, 3), 0);
  // A value that is not a vector is pushed once as it is, whereas lua_pushmatcols pushes nothing
  // for a value that is not a matrix.
  EXPECT_EQ(lua_pushvecfields(L, 3), 1);
  EXPECT_STREQ(lua_tostring(L, -1), "other");
}

TEST_F(DialectState, PrototypesComeOutDepthFirst) {
  ASSERT_EQ(luaL_loadstring(L, "local function a()\n local function b() end\nend\n\nlocal function c() end"), LUA_OK);
  const Proto *p = clLvalue(s2v(L->top - 1))->p;
  EXPECT_EQ(lua_pushprotos(L, p), 4);
  lua_Debug ar;
  int lines[4];
  for (int i = 0; i < 4; i++) {
    lua_pushvalue(L, -4 + i);
    // The '>' option pops the function that was just copied, so the stack height is the same in
    // each round and -4 + i keeps pointing at the right prototype.
    lua_getinfo(L, ">S", &ar);
    lines[i] = ar.linedefined;
  }
  EXPECT_EQ(lines[0], 0);  // the main function, then a, its nested b, then c
  EXPECT_EQ(lines[1], 1);
  EXPECT_EQ(lines[2], 2);
  EXPECT_EQ(lines[3], 5);
  EXPECT_EQ(lua_gettop(L), 5);
}

TEST_F(DialectState, CloneCopiesContentsAndKeepsTheDestinationsMetatable) {
  Eval("src = {1, 2, 3, x = 'a', [vector2(1, 2)] = 'v'} dst = setmetatable({9, y = 1}, {tag = 1}) return src, dst, {}", 3);
  // The slots after ci->func are stack indices 1 to 3. The three values stay there through the
  // test, which keeps the raw Table pointers valid across collections.
  Table *src = hvalue(s2v(L->ci->func + 1));
  Table *dst = hvalue(s2v(L->ci->func + 2));
  Table *empty = hvalue(s2v(L->ci->func + 3));
  luaH_clone(L, src, dst);
  // The clone replaces the contents rather than merging them: 'y' is gone and the length is 3, but
  // the metatable with tag 1 remains.
  Eval("return dst[3], dst.x, dst[vector2(1, 2)], dst.y, getmetatable(dst).tag, #dst", 6);
  EXPECT_EQ(lua_tointeger(L, 4), 3);
  EXPECT_STREQ(lua_tostring(L, 5), "a");
  EXPECT_STREQ(lua_tostring(L, 6), "v");
  EXPECT_TRUE(lua_isnil(L, 7));
  EXPECT_EQ(lua_tointeger(L, 8), 1);
  EXPECT_EQ(lua_tointeger(L, 9), 3);
  lua_settop(L, 3);
  // Cloning an empty table clears the destination. That src.x survives shows that the earlier copy
  // does not share its storage with the source.
  luaH_clone(L, empty, dst);
  Eval("return next(dst), getmetatable(dst).tag, src.x", 3);
  EXPECT_TRUE(lua_isnil(L, 4));
  EXPECT_EQ(lua_tointeger(L, 5), 1);
  EXPECT_STREQ(lua_tostring(L, 6), "a");
  // A full collection visits both tables again after their parts were replaced.
  lua_gc(L, LUA_GCCOLLECT);
}

}  // namespace
