# The Lua runtime's sources, shared by the 5.4 runtime (luahost54) and the
# legacy 5.3 runtime (luahost): each compiles them against its own dialect,
# with its own dialect folder (LuaDialect.h, LuaRuntimeClass.h and
# LuaStateAllocator.cpp) first on the include path. What needs no dialect
# (the natives archive, lua_natives_archive) is compiled once, in
# luahost54's folder, and both take it whole.
set(LUA_RUNTIME_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/src)
set(LUA_RUNTIME_SHARED_SOURCES
  ConsoleOutput.cpp
  HostRoutines.cpp
  HostTable.cpp
  LuaScriptRuntime.cpp
  LuaStatePanic.cpp
  NativeInvocation.cpp
  RuntimeEntryScope.cpp
  RuntimeLibraries.cpp
  ScriptLoading.cpp
  ScriptPrint.cpp
  ScriptProfiling.cpp
  ScriptThreads.cpp
  lmprof/LmprofHooks.cpp
  lmprof/LmprofModule.cpp
  lmprof/LmprofRecords.cpp
  lmprof/LmprofReport.cpp
  lmprof/LmprofReportSink.cpp
  lmprof/LmprofSettings.cpp
  lmprof/LmprofState.cpp
  lmprof/LmprofTraceEvents.cpp)
list(TRANSFORM LUA_RUNTIME_SHARED_SOURCES PREPEND ${LUA_RUNTIME_SOURCE_DIR}/)
