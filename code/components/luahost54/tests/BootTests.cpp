// A resource's Lua state after boot: the libraries and the host table, the
// globals the runtime replaces, and what a failing boot leaves.

#include "LuaTestSupport.h"

#include "RelativeDevice.h"
#include "VFSManager.h"

#include <cstdlib>
#include <filesystem>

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

TEST(LuaBoot, ABootScriptThatFailsFailsTheResourceStartOnly)
{
	// ostra:/ on a copy of the installed folder whose last boot script
	// raises.
	ScratchFolder folder("luahost54-test");
	std::filesystem::copy(std::string(std::getenv("QUOVAN_BIN_DIR")) + "/ostra", folder.Path(),
	                      std::filesystem::copy_options::recursive);
	folder.Write("scripting/lua/graph.lua", "error('graph is broken')\n");
	vfs::Unmount("ostra:/");
	vfs::Mount(fwRefContainer<vfs::Device>(new vfs::RelativeDevice(folder.Path() + "/")), "ostra:/");

	LuaTestWorld world;
	auto resource = world.AddLuaResource("unbooted", "print('never')\n");
	EXPECT_FALSE(resource->Start());
	EXPECT_EQ(resource->GetState(), ResourceState::Stopped);
	EXPECT_THAT(PrintedOn("script:unbooted"),
	            HasSubstr("Error loading script ostra:/scripting/lua/graph.lua in resource unbooted: "
	                      "ostra:/scripting/lua/graph.lua:1: graph is broken"));
	EXPECT_THAT(PrintedOn("scripting"), HasSubstr("Failed to create environment for unbooted, hresult 80070057"));
}
}
}
