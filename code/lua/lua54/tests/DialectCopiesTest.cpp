// Two shared libraries, each with its own copy of the dialect, loaded into
// one process: neither sees the other's symbols or its approval hook.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

using RunFn = const char *(*)(const char *);
using ApproveFn = void (*)();

struct Copy {
  void *handle = nullptr;
  RunFn run = nullptr;
  ApproveFn approve = nullptr;

  explicit Copy(const char *path) {
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
      return;
    run = reinterpret_cast<RunFn>(dlsym(handle, "dialect_copy_run"));
    approve = reinterpret_cast<ApproveFn>(dlsym(handle, "dialect_copy_approve_binary"));
  }
  ~Copy() {
    if (handle != nullptr)
      dlclose(handle);
  }
};

const char *kDumpAndLoad = "return select(2, load(string.dump(function() return 1 end))) or 'loaded'";

TEST(DialectCopies, KeepTheirSymbolsAndHooksApart) {
  Copy a(DIALECT_COPY_A), b(DIALECT_COPY_B);
  ASSERT_NE(a.handle, nullptr) << dlerror();
  ASSERT_NE(b.handle, nullptr) << dlerror();
  ASSERT_NE(a.run, nullptr);
  ASSERT_NE(b.approve, nullptr);

  // The Lua API stays hidden; only the hook pointer is exported.
  EXPECT_EQ(dlsym(a.handle, "lua_newstate"), nullptr);
  EXPECT_EQ(dlsym(a.handle, "luaL_newstate"), nullptr);
  EXPECT_NE(dlsym(a.handle, "pUndumpHook"), nullptr);
  EXPECT_NE(dlsym(a.handle, "pUndumpHook"), dlsym(b.handle, "pUndumpHook"));

  EXPECT_STREQ(a.run("return tostring(vector2(1, 2) + 1)"), "vec2(2.000000, 3.000000)");
  EXPECT_STREQ(b.run(kDumpAndLoad), "binary string: bad binary format (forbidden)");

  a.approve();
  EXPECT_STREQ(a.run(kDumpAndLoad), "loaded");
  EXPECT_STREQ(b.run(kDumpAndLoad), "binary string: bad binary format (forbidden)");
}

}  // namespace
