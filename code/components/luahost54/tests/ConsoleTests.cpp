// What scripts print: `print` in pieces on the resource's channel, `warn`
// and host warnings on its warning channel, `Ostra.Trace`, and `require`
// (the loaded libraries and the math module it opens).

#include "LuaTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::HasSubstr;

namespace ky::test
{
namespace
{
// Matches the channel name exactly and keeps each write separate and in order, so a test can see
// where one piece ends and the next begins, which a joined string would hide.
std::vector<std::string> PiecesOn(const std::string& channel)
{
	std::vector<std::string> pieces;
	for (const auto& piece : Printed())
	{
		if (piece.channel == channel)
		{
			pieces.push_back(piece.text);
		}
	}
	return pieces;
}

TEST(LuaConsole, PrintWritesEachValueTabAndLineEndAsItsOwnPiece)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("printer", "print()\nprint(1, nil, true)\n");
	ASSERT_TRUE(resource->Start());
	// The empty print gives only the first line end; the second gives three values, two tabs and a
	// line end, so seven pieces in all. ElementsAre also fails on an extra piece.
	EXPECT_THAT(PiecesOn("script:printer"), ElementsAre("\n", "1", "\t", "nil", "\t", "true", "\n"));
}

TEST(LuaConsole, PrintGoesThroughTheCurrentToString)
{
	LuaTestWorld world;
	// The global is replaced twice, and each print uses the one in force at that moment: 5 becomes
	// <5>, then the returned table makes print raise. That error ends the script but not the
	// start, and its text lands on the resource's own channel.
	auto resource = world.AddLuaResource("strings", R"(
		local plain = tostring
		tostring = function(value) return "<" .. plain(value) .. ">" end
		print(5)
		tostring = function() return {} end
		print(1)
	)");
	ASSERT_TRUE(resource->Start());
	std::string printed = PrintedOn("script:strings");
	EXPECT_THAT(printed, HasSubstr("<5>\n"));
	EXPECT_THAT(printed, HasSubstr("'tostring' must return a string to 'print'"));
}

TEST(LuaConsole, WarnPrintsOnTheWarningChannel)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("warner", "warn('careful')\nwarn('a', 'b')\nwarn('@on')\n");
	ASSERT_TRUE(resource->Start());
	// Prefix, colours and line end wrap the first argument only, so 'b' follows bare. Stock Lua
	// takes a lone '@on' as a control message; here it is plain text.
	EXPECT_THAT(PiecesOn("script:warner:warning"),
	            ElementsAre("^3Warning: careful^7\n", "^3Warning: a^7\n", "b", "^3Warning: @on^7\n"));
}

TEST(LuaConsole, HostWarningsShowTheirChannelInBrackets)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("emitter", "");
	ASSERT_TRUE(resource->Start());
	auto warnings = As<IScriptWarningRuntime>(world.LuaRuntimeOf(resource.GetRef()));
	ASSERT_TRUE(warnings);
	char channel[] = "net";
	char message[] = "slow";
	EXPECT_EQ(warnings->EmitWarning(channel, message), KY_S_OK);
	EXPECT_THAT(PiecesOn("script:emitter:warning"), ElementsAre("^3Warning: [net] slow^7\n"));
}

TEST(LuaConsole, TraceWritesTextWithoutALineEnd)
{
	LuaTestWorld world;
	// The number is accepted as text, and "12|" can only appear joined if neither call adds a line
	// end. The table raises an argument error, which pcall turns into printable text.
	auto resource = world.AddLuaResource("tracer", R"(
		Ostra.Trace(12)
		Ostra.Trace("|")
		print(pcall(Ostra.Trace, {}))
	)");
	ASSERT_TRUE(resource->Start());
	std::string printed = PrintedOn("script:tracer");
	EXPECT_THAT(printed, HasSubstr("12|"));
	EXPECT_THAT(printed, HasSubstr("string expected, got table"));
}

TEST(LuaConsole, RequireGivesLoadedLibrariesAndNamesTheMissingModule)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("requirer", R"(
		print(require("json") == json, require("string") == string, require("msgpack") == msgpack)
		print(pcall(require, "socket"))
	)");
	ASSERT_TRUE(resource->Start());
	EXPECT_THAT(PrintedOn("script:requirer"), HasSubstr("true\ttrue\ttrue\n"));
	EXPECT_THAT(PrintedOn("script:requirer"), HasSubstr("module 'socket' not found"));
}

TEST(LuaConsole, RequireOpensTheMathModuleOnceAndMethodsReachIt)
{
	LuaTestWorld world;
	// rawget bypasses any metamethod on the globals, so its nil shows that require left no global
	// behind. Vectors reach the module's functions as methods but not its constants, hence nil for
	// two_pi. The matrix starts with 1 in its first cell, and adding 1 gives 2.0.
	auto resource = world.AddLuaResource("mathuser", R"(
		local glm = require("glm")
		print(type(glm), require("glm") == glm, rawget(_G, "glm"), package == nil or package.loaded.glm == glm)
		print(vector3(1, 2, 3):allEqual(vector3(1, 2, 3)), vector3(1, 2, 3).two_pi, mat2():mat_add(1)[1].x)
	)");
	ASSERT_TRUE(resource->Start());
	std::string printed = PrintedOn("script:mathuser");
	EXPECT_THAT(printed, HasSubstr("table\ttrue\tnil\ttrue\n"));
	EXPECT_THAT(printed, HasSubstr("true\tnil\t2.0\n"));
}
}
}
