// A resource's Lua state after boot: the libraries and the host table, the
// globals the runtime replaces, and what a failing boot leaves.

#include "LuaTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

namespace ky::test
{
namespace
{
TEST(LuaBoot, ReplacesFileLoadersAndKeepsLoadAndTheNamedLibraries)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("boot", R"(
		local names = {}
		for _, name in ipairs({ "msgpack", "json", "utf8", "table", "string", "math", "debug", "coroutine", "io", "os" }) do
			names[#names + 1] = name .. "=" .. type(_G[name])
		end
		print(table.concat(names, " "))
		print(type(dofile), type(loadfile), type(load), type(package), type(Ostra))
		local count = 0
		for _ in pairs(Ostra) do count = count + 1 end
		print("entries", count)
	)");
	ASSERT_TRUE(resource->Start());
	std::string printed = PrintedOn("script:boot");
	EXPECT_THAT(printed, HasSubstr("msgpack=table json=table utf8=table table=table string=table math=table "
	                               "debug=table coroutine=table io=table os=table\n"));
	EXPECT_THAT(printed, HasSubstr("nil\tnil\tfunction\tnil\ttable\n"));
	// The 32 host entries and the two the boot scripts add (Deferred, Await).
	EXPECT_THAT(printed, HasSubstr("entries\t34\n"));
}
}
}
