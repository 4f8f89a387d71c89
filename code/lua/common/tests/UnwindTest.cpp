// Errors and yields that leave C++ natives: the native's objects must be
// destroyed exactly once, the error or the yielded values must arrive, and
// the state must stay usable. Natives hold a Tracked object (and a
// std::string) across the call that raises or yields. Both dialects run
// these cases; to-be-closed variables and warnings are 5.4's alone.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "lauxlib.h"
#include "lualib.h"

namespace {

int g_destroyed = 0;

struct Tracked {
  Tracked() = default;
  Tracked(const Tracked &) = delete;
  Tracked &operator=(const Tracked &) = delete;
  ~Tracked() { ++g_destroyed; }
};

// Raises from inside the native itself.
int RaisesItself(lua_State *L) {
  Tracked held;
  std::string text = "native says " + std::string(luaL_checkstring(L, 1));
  return luaL_error(L, "%s", text.c_str());
}

// Calls its first argument unprotected, so an error there leaves the native.
int CallsBack(lua_State *L) {
  Tracked held;
  lua_settop(L, 1);
  lua_call(L, 0, 1);
  return 1;
}

// Calls its first argument with a continuation, so a yield there leaves
// the native and the continuation finishes the call after the resume.
int FinishCallBack(lua_State *L, int, lua_KContext ctx) {
  lua_pushinteger(L, lua_tointeger(L, -1) + static_cast<lua_Integer>(ctx));
  return 1;
}

int CallsBackYieldably(lua_State *L) {
  Tracked held;
  lua_settop(L, 1);
  lua_callk(L, 0, 1, 100, FinishCallBack);
  return FinishCallBack(L, LUA_OK, 100);
}

// The same through lua_pcallk: an error after the yield reaches the
// continuation as its status.
int FinishProtectedCall(lua_State *L, int status, lua_KContext) {
  lua_pushboolean(L, status == LUA_YIELD || status == LUA_OK);
  lua_insert(L, -2);
  return 2;
}

int ProtectsYieldably(lua_State *L) {
  Tracked held;
  lua_settop(L, 1);
  return FinishProtectedCall(L, lua_pcallk(L, 0, 1, 0, 0, FinishProtectedCall), 0);
}

// Yields itself, as a script thread's wait does.
int Waits(lua_State *L) {
  Tracked held;
  std::string text = "waited";
  lua_pushstring(L, text.c_str());
  return lua_yield(L, 1);
}

void RaiseFromHook(lua_State *L, lua_Debug *) {
  Tracked held;
  lua_sethook(L, nullptr, 0, 0);
  lua_pushliteral(L, "hook stops it");
  lua_error(L);
}

int RunsWithRaisingHook(lua_State *L) {
  lua_sethook(L, RaiseFromHook, LUA_MASKCOUNT, 100);
  lua_settop(L, 1);
  lua_call(L, 0, 0);
  return 0;
}

const char *ReaderRaises(lua_State *L, void *, size_t *) {
  Tracked held;
  lua_pushliteral(L, "reader failed");
  lua_error(L);
  return nullptr;
}

int LoadsWithRaisingReader(lua_State *L) {
  int status = lua_load(L, ReaderRaises, nullptr, "chunk", nullptr);
  lua_pushinteger(L, status);
  lua_insert(L, -2);
  return 2;
}

#if LUA_VERSION_NUM >= 504
void WarnRaises(void *ud, const char *, int) {
  Tracked held;
  auto *L = static_cast<lua_State *>(ud);
  lua_pushliteral(L, "warning refused");
  lua_error(L);
}
#endif

class Unwinding : public ::testing::Test {
 protected:
  void SetUp() override {
    g_destroyed = 0;
    L = luaL_newstate();
    luaL_openlibs(L);
#if LUA_VERSION_NUM >= 504
    lua_setwarnf(L, WarnRaises, L);
#endif
    const luaL_Reg natives[] = {
        {"raises", RaisesItself},       {"callsback", CallsBack},
        {"callsbackk", CallsBackYieldably}, {"protectsk", ProtectsYieldably},
        {"waits", Waits},               {"hooked", RunsWithRaisingHook},
        {"loads", LoadsWithRaisingReader}, {nullptr, nullptr}};
    lua_pushglobaltable(L);
    luaL_setfuncs(L, natives, 0);
    lua_pop(L, 1);
  }
  void TearDown() override { lua_close(L); }

  // Runs 'code' protected and returns its results (or its error) as text,
  // joined by spaces.
  std::string Run(const char *code) {
    int base = lua_gettop(L);
    std::string out;
    if (luaL_loadstring(L, code) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK)
      out = "error: ";
    for (int i = base + 1; i <= lua_gettop(L); i++)
      out += (i > base + 1 ? " " : "") + std::string(luaL_tolstring(L, i, nullptr)), lua_pop(L, 1);
    lua_settop(L, base);
    return out;
  }

  lua_State *L = nullptr;
};

struct Case {
  const char *name;
  const char *code;
  const char *result;
  int destroyed;
};

// Each case's natives hold one Tracked object per call that an error or
// yield leaves.
const Case kCases[] = {
    {"ErrorRaisedByTheNative", "return pcall(raises, 'no')", "false native says no", 1},
    {"ErrorRaisedInLuaBelowTheNative", "return pcall(callsback, function() error('below', 0) end)",
     "false below", 1},
    {"ErrorOfALibraryFunctionBelowTheNative", "return pcall(callsback, error)", "false nil", 1},
    {"RuntimeErrorBelowNestedNatives",
     "local ok, e = pcall(callsback, function() return callsback(function() return nil + 1 end) end)\n"
     "return ok, e:find('attempt to perform arithmetic on a nil value', 1, true) ~= nil",
     "false true", 2},
#if LUA_VERSION_NUM >= 504
    {"ErrorClosesTheVariablesOfTheFramesItLeaves",
     "local closed = false\n"
     "local ok, e = pcall(callsback, function()\n"
     "  local x <close> = setmetatable({}, {__close = function() closed = true end}) error('e', 0) end)\n"
     "return ok, e, closed",
     "false e true", 1},
#endif
    {"ErrorInsideACoroutineBelowTheNative",
     "return coroutine.resume(coroutine.create(function() callsback(function() error('co', 0) end) end))",
     "false co", 1},
    {"YieldThroughTheNativesContinuation",
     "local co = coroutine.wrap(function() return callsbackk(function() return coroutine.yield('out') end) end)\n"
     "return co(), co(5)",
     "out 105", 1},
    // The first yield leaves only Lua code, the second a native as well,
    // which the state's memory of the plain function that yields must
    // not pass over.
    {"YieldThroughTheNativeAfterAYieldOfLuaCodeAlone",
     "local co = coroutine.wrap(function()\n"
     "  coroutine.yield('plain') return callsbackk(function() return coroutine.yield('through') end) end)\n"
     "return co(), co(), co(7)",
     "plain through 107", 1},
    {"YieldThroughNestedContinuations",
     "local co = coroutine.wrap(function() return callsbackk(function()\n"
     "  return callsbackk(function() return coroutine.yield('out') end) end) end)\n"
     "return co(), co(1)",
     "out 201", 2},
    {"ErrorAfterAYieldReachesTheProtectedContinuation",
     "local co = coroutine.wrap(function() return protectsk(function() coroutine.yield('out') error('late', 0) end) end)\n"
     "return co(), co()",
     "out false late", 1},
    {"YieldOfTheNativeItself",
     "local co = coroutine.create(function() return 'back ' .. waits() end)\n"
     "local _, first = coroutine.resume(co)\n"
     "return first, select(2, coroutine.resume(co, 'again'))",
     "waited back again", 1},
    {"YieldOfTheNativeInsidePcall",
     "local co = coroutine.wrap(function() return pcall(waits) end)\n"
     "return co(), co('resumed')",
     "waited true resumed", 1},
    {"YieldOfTheNativeOutsideACoroutine", "return pcall(waits)",
     "false attempt to yield from outside a coroutine", 1},
    {"ErrorRaisedByAHook", "return pcall(hooked, function() while true do end end)", "false hook stops it", 1},
    {"ErrorRaisedByAReader", "return loads()", "2 reader failed", 1},
#if LUA_VERSION_NUM >= 504
    {"ErrorRaisedByTheWarningFunction", "return pcall(warn, 'x')", "false warning refused", 1},
#endif
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class UnwindingCases : public Unwinding, public ::testing::WithParamInterface<Case> {};

TEST_P(UnwindingCases, DestroysTheNativesObjectsOnceAndDeliversTheOutcome) {
  const Case &c = GetParam();
  EXPECT_EQ(Run(c.code), c.result);
  EXPECT_EQ(g_destroyed, c.destroyed);
  // The state stays usable: a later error and yield unwind as well.
  EXPECT_EQ(Run("local co = coroutine.wrap(function(a) return pcall(error, coroutine.yield(a)) end)\n"
                "return co(1), co(2)"),
            "1 false 2");
  EXPECT_EQ(lua_gettop(L), 0);
}

INSTANTIATE_TEST_SUITE_P(Natives, UnwindingCases, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A native that yields is left before the coroutine is even resumed: its
// objects end at the yield, not at the resume or the coroutine's end.
TEST_F(Unwinding, NativesObjectsEndAtTheYield) {
  EXPECT_EQ(Run("suspended = coroutine.create(function() waits() return 'finished' end)\n"
                "return coroutine.resume(suspended)"),
            "true waited");
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(Run("return coroutine.resume(suspended)"), "true finished");
  EXPECT_EQ(g_destroyed, 1);
}

// Many rounds of errors and yields through natives leave nothing behind.
TEST_F(Unwinding, RepeatedErrorsAndYieldsThroughNativesBalance) {
  EXPECT_EQ(Run("local co = coroutine.wrap(function()\n"
                "  while true do callsbackk(function() return coroutine.yield(waits()) end) end end)\n"
                "local failures = 0\n"
                "for i = 1, 1000 do co() co() if not pcall(raises, 'x') then failures = failures + 1 end end\n"
                "return failures, collectgarbage('count') < 1024"),
            "1000 true");
  // Per round: the native that waits, and the one that calls back (left by
  // the first yield; the second yield only leaves its continuation's
  // frame, which is not running), and the one that raises.
  EXPECT_EQ(g_destroyed, 3000);
}

}  // namespace
