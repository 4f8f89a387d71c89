// The guarded loader with an approval hook installed: what the hook sees,
// and chunks that load once approved.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lauxlib.h"
#include "lualib.h"
#include "orbicle.h"

namespace {

// What the hook saw, and what it will answer: nonzero approves a chunk, 0 refuses it.
struct HookRecord {
  int calls = 0;
  std::string bytes;
  int answer = 1;
};
// Shared with the tests through a global because the hook is a plain function pointer with no user
// data.
HookRecord record;

int recordinghook(const char *chunk, size_t size) {
  record.calls++;
  // The bytes are copied so that a test can compare them after the load has returned.
  record.bytes.assign(chunk, size);
  return record.answer;
}

// The hook pointer belongs to the process and not to a Lua state, so each test installs it and
// clears it again; left in place, it would also judge chunks loaded by later tests.
class ApprovedChunks : public ::testing::Test {
 protected:
  void SetUp() override {
    record = HookRecord();
    pUndumpHook = recordinghook;
    L = luaL_newstate();
    luaL_openlibs(L);
  }
  void TearDown() override {
    lua_close(L);
    pUndumpHook = nullptr;
  }

  // Returns the compiled form of 'code'. The writer may be called many times and appends each
  // piece; its 0 tells lua_dump to go on. The function stays on the stack after the dump and is
  // popped here.
  std::string Dump(const char *code, bool strip) {
    EXPECT_EQ(luaL_loadstring(L, code), LUA_OK);
    std::string out;
    lua_dump(L, [](lua_State *, const void *p, size_t n, void *ud) {
      static_cast<std::string *>(ud)->append(static_cast<const char *>(p), n);
      return 0;
    }, &out, strip);
    lua_pop(L, 1);
    return out;
  }

  lua_State *L = nullptr;
};

TEST_F(ApprovedChunks, DumpedFunctionLoadsBackAndRuns) {
  std::string chunk = Dump("local a = ... return a * 2, 'text'", false);
  ASSERT_EQ(luaL_loadbufferx(L, chunk.data(), chunk.size(), "=dumped", "b"), LUA_OK);
  EXPECT_EQ(record.calls, 1);
  // The hook receives the chunk without its first byte.
  EXPECT_EQ(record.bytes, chunk.substr(1));
  lua_pushinteger(L, 21);
  ASSERT_EQ(lua_pcall(L, 1, 2, 0), LUA_OK);
  EXPECT_EQ(lua_tointeger(L, -2), 42);
  EXPECT_STREQ(lua_tostring(L, -1), "text");
}

// Without line information error() has no position to put before its message, so the text arrives
// bare.
TEST_F(ApprovedChunks, StrippedChunkLoadsWithoutDebugNames) {
  std::string chunk = Dump("local x = 1\nerror('here')", true);
  ASSERT_EQ(luaL_loadbufferx(L, chunk.data(), chunk.size(), "=stripped", "b"), LUA_OK);
  ASSERT_NE(lua_pcall(L, 0, 0, 0), LUA_OK);
  EXPECT_STREQ(lua_tostring(L, -1), "here");  // no line information to name
}

TEST_F(ApprovedChunks, HookJudgesTheWholeChunkFromAReader) {
  std::string chunk = Dump("return 5", false);
  struct Pieces { const std::string *all; size_t at; } pieces{&chunk, 0};
  auto reader = [](lua_State *, void *ud, size_t *size) -> const char * {
    Pieces *p = static_cast<Pieces *>(ud);
    if (p->at >= p->all->size())
      return nullptr;
    *size = 1;  // one byte at a time
    // Handing out single bytes shows that the loader gathers the chunk first: the hook still runs
    // once and sees it whole.
    return p->all->data() + p->at++;
  };
  ASSERT_EQ(lua_load(L, reader, &pieces, "=pieces", "b"), LUA_OK);
  EXPECT_EQ(record.calls, 1);
  EXPECT_EQ(record.bytes, chunk.substr(1));
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
  EXPECT_EQ(lua_tointeger(L, -1), 5);
}

TEST_F(ApprovedChunks, RefusalReportsForbidden) {
  // The chunk itself is valid, so the failure comes from the hook's answer alone.
  record.answer = 0;
  std::string chunk = Dump("return 5", false);
  ASSERT_EQ(luaL_loadbufferx(L, chunk.data(), chunk.size(), "@x.luac", "b"), LUA_ERRSYNTAX);
  EXPECT_STREQ(lua_tostring(L, -1), "x.luac: bad binary format (forbidden)");
}

// The hook approves both chunks, so these errors come from the loader's own checks. Cutting three
// bytes from the end leaves the header intact and makes the body run out.
TEST_F(ApprovedChunks, HeaderIsCheckedAfterApproval) {
  std::string chunk = Dump("return 5", false);
  chunk[13] = 4;  // size of lua_Integer
  ASSERT_EQ(luaL_loadbufferx(L, chunk.data(), chunk.size(), "=bad", "b"), LUA_ERRSYNTAX);
  EXPECT_STREQ(lua_tostring(L, -1), "bad: bad binary format (lua_Integer size mismatch)");
  chunk = Dump("return 5", false);
  chunk.resize(chunk.size() - 3);
  ASSERT_EQ(luaL_loadbufferx(L, chunk.data(), chunk.size(), "=short", "b"), LUA_ERRSYNTAX);
  EXPECT_STREQ(lua_tostring(L, -1), "short: bad binary format (truncated chunk)");
}

TEST_F(ApprovedChunks, QuaternionConstantsKeepTheirOrder) {
  // Replace the float constant 1.5 (tag 0x13) by a quaternion (tag 0x34)
  // written x, y, z, w = 1, 2, 3, 4.
  std::string chunk = Dump("return 1.5", true);
  double one_half = 1.5;
  std::string flt("\x13", 1);
  // The constant is found by its tag together with its eight value bytes, nine in all, and gives
  // way to 17: a tag and four floats.
  flt.append(reinterpret_cast<const char *>(&one_half), sizeof one_half);
  size_t at = chunk.find(flt);
  ASSERT_NE(at, std::string::npos);
  const float xyzw[4] = {1, 2, 3, 4};
  std::string quat("\x34", 1);
  quat.append(reinterpret_cast<const char *>(xyzw), sizeof xyzw);
  chunk.replace(at, flt.size(), quat);
  ASSERT_EQ(luaL_loadbufferx(L, chunk.data(), chunk.size(), "=quat", "b"), LUA_OK) << lua_tostring(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
  lua_VecRecord rec{};
  ASSERT_EQ(lua_tovecrecord(L, -1, 0, &rec), LUA_VQUAT);
  EXPECT_EQ(rec.f[0], 1.0f);
  EXPECT_EQ(rec.f[3], 4.0f);
  // The result has to go so that the function loaded next is on top for lua_dump.
  lua_pop(L, 1);
  ASSERT_EQ(luaL_loadbufferx(L, chunk.data(), chunk.size(), "=quat", "b"), LUA_OK);
  std::string again;
  lua_dump(L, [](lua_State *, const void *p, size_t n, void *ud) {
    static_cast<std::string *>(ud)->append(static_cast<const char *>(p), n);
    return 0;
  }, &again, 1);
  // Dumping again must give the same bytes, so writing uses the same component order as reading.
  // Both dumps are stripped, which keeps the differing chunk names out of the comparison.
  EXPECT_EQ(again, chunk);
}

}  // namespace
