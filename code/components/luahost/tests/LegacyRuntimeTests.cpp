// What sets the legacy runtime apart from the 5.4 one: which files it
// takes, its class id beside the 5.4 runtime's, warnings left to the host
// (which prints each once), the profiler's traces naming the dialect,
// the globals after start-up, require, print of vectors and missing natives
// asked for twice.

#include "LuaTestSupport.h"

#include "LuaRuntimeClass.h"
#include "ScriptEngine.h"
#include "ScriptWarnings.h"

#include <gtest/gtest.h>

namespace ky::test
{
namespace
{
TEST(LegacyRuntime, TakesLuaFilesOnlyOfResourcesWithoutLua54)
{
	// Each row holds a name, whether the resource asks for Lua 5.4, and the expected answer. The
	// rows fit a case-sensitive search for '.lua' rather than a check of the ending: x.lua.bak and
	// x.luac are taken, x.LUA is not.
	ExpectHandledFiles({{"x.lua", true, 0},
	                    {"x.lua", false, 1},
	                    {"x.lua.bak", false, 1},
	                    {"x.luac", false, 1},
	                    {"x.LUA", false, 0},
	                    {"x.js", false, 0}});
}

TEST(LegacyRuntime, HasItsOwnClassId)
{
	// Spelled out again so that a changed id in the header fails here.
	EXPECT_EQ(CLSID_LuaScriptRuntime, om::GuidLiteral("a7242855-0350-4cb5-a0fe-61021e7eafaa"));
	OMPtr<IScriptRuntime> first, second;
	ASSERT_EQ(MakeInterface(&first, CLSID_LuaScriptRuntime), KY_S_OK);
	ASSERT_EQ(MakeInterface(&second, CLSID_LuaScriptRuntime), KY_S_OK);
	EXPECT_NE(first->GetInstanceId(), second->GetInstanceId());
}

TEST(LegacyRuntime, LeavesWarningsToTheHostWhichPrintsThemOnce)
{
	ScriptEngine::RegisterNativeHandler("TEST_LEGACY_WARN", [](ScriptContext&) { scripting::Warningf("net", "slow %d\n", 7); });
	LuaTestWorld world;
	// The mask keeps the low 32 bits, so a hash that reads as a negative integer still becomes its
	// unsigned form: -1 gives 4294967295.
	auto resource = world.AddLuaResource("emitter", "print(tostring(warn))\nOstra.InvokeNative(`TEST_LEGACY_WARN` & 0xFFFFFFFF)\n");
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(PrintedOn("script:emitter:warning:net"), "^3Warning: slow 7^7\n") << "printed once, by the host";
	EXPECT_EQ(PrintedOn("script:emitter"), "nil\n");

	auto warnings = As<IScriptWarningRuntime>(world.LuaRuntimeOf(resource.GetRef()));
	ASSERT_TRUE(warnings);
	char channel[] = "net";
	char message[] = "slow";
	// EmitWarning returns before it reaches the printing helper, as the dialect has no warnings;
	// the next check looks at the channel that helper would have used.
	EXPECT_EQ(warnings->EmitWarning(channel, message), KY_E_NOTIMPL);
	EXPECT_EQ(PrintedOn("script:emitter:warning"), "") << "the runtime shows nothing itself";
}

TEST(LegacyRuntime, StartsWithTheLegacyGlobalsAndRequire)
{
	LuaTestWorld world;
	// require reads its name with luaL_checkstring, which accepts a number, so 1 is looked up as
	// '1'. Both requires of lmprof give one table because the first load is kept among the loaded
	// modules.
	auto resource = world.AddLuaResource("globals", R"(
		print(_VERSION, dofile, loadfile, warn, package, bit32, type(msgpack), type(json))
		print(require('string') == string, require('os') == os, select(2, pcall(require, 'glm')))
		print(select(2, pcall(require, 1)), type(require('lmprof')), require('lmprof') == require('lmprof'))
		print(vector3(1, 2, 3), quat(1, 0, 0, 0))
		print()
		local missing = Ostra.LoadNative('NO_SUCH_NATIVE_ANYWHERE')
		print(missing, Ostra.LoadNative('NO_SUCH_NATIVE_ANYWHERE'))
	)");
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(PrintedOn("script:globals"),
	          "KezLua 5.3\tnil\tnil\tnil\tnil\tnil\ttable\ttable\n"
	          "true\ttrue\tmodule 'glm' not found\n"
	          "module '1' not found\ttable\ttrue\n"
	          "vector3(1, 2, 3)\tquat(1, 0, 0, 0)\n"
	          "\n"
	          "nil\tnil\n");
}

TEST(LegacyRuntime, ProfilerTracesNameTheLegacyDialect)
{
	LuaTestWorld world;
	// gsub returns the number of replacements second, so the trace is expected to hold the
	// dialect's name twice and the other word not at all.
	auto resource = world.AddLuaResource("traced", R"(
		local lmprof = require('lmprof')
		lmprof.set_option('output_string', true)
		lmprof.set_option('tracing', true) -- the object form, with its metadata
		lmprof.start('instrument', 'trace')
		local sum = 0
		for i = 1, 10 do sum = sum + i end
		local trace = lmprof.stop()
		print(select(2, trace:gsub('KezLua 5%.3', '')), select(2, trace:gsub('Orbicle', '')))
	)");
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(PrintedOn("script:traced"), "2\t0\n");
}

TEST(LegacyRuntime, EventsCarryTheLegacyVectorsThroughMsgpack)
{
	LuaTestWorld world;
	// The packed quat is 18 bytes: a two-byte header, whose second byte is the type 23, and four
	// floats in the order x, y, z, w. Unpacking from byte 3 also returns the next position, 3 + 16
	// = 19. The last line builds an extension of type 21 with 8 data bytes, which is refused
	// because three floats need 12.
	auto resource = world.AddLuaResource("packer", R"(
		local packed = msgpack.pack({vector2(1, 2), vector3(1, 2, 3), vector4(1, 2, 3, 4), quat(4, 1, 2, 3)})
		local back = msgpack.unpack(packed)
		print(back[1], back[2], back[3], back[4])
		local q = msgpack.pack(quat(4, 1, 2, 3))
		print(#q, q:byte(2), string.unpack('<ffff', q, 3))
		print(json.encode(quat(4, 1, 2, 3)), json.encode({vector2(1, 2)}, {vectorarray = true}))
		print(pcall(msgpack.unpack, '\xd7\x15' .. string.rep('\0', 8)))
	)");
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(PrintedOn("script:packer"),
	          "vector2(1, 2)\tvector3(1, 2, 3)\tvector4(1, 2, 3, 4)\tquat(4, 1, 2, 3)\n"
	          "18\t23\t1.0\t2.0\t3.0\t4.0\t19\n"
	          "{\"x\":1.0,\"y\":2.0,\"z\":3.0,\"w\":4.0}\t[[1.0,2.0]]\n"
	          "false\tmsgpack vector: expected <12> actual <8>\n");
}
}
}
