// Every native of the natives catalogue that this process has, called from
// each Lua runtime with every bad kind of argument: the sweep the end-to-end
// check runs in every runtime (code/natives/tests/hostile_sweep.lua), here
// in process, so that the sanitizer tree runs it too. The process loads the
// script host and the game server's library as the server's loader does;
// without a server of its own the game server's natives know no player (the
// entity engine's natives, which need one, have a check of their own in its
// tests). Each call is a script error or a value of the native's result
// kind, and the process lives on.

#include "LuaTestSupport.h"

#include "ScratchFolder.h"
#include "console/ConsoleContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

namespace ky::test
{
namespace
{
struct Runtime
{
	const char* name;
	Manifest manifest;
	bool typed;
};

// ctest names a case by its runtime.
void PrintTo(const Runtime& runtime, std::ostream* os)
{
	*os << runtime.name;
}

const Runtime kRuntimes[] = {
	{"lua54", {{"lua54", "yes"}, {"server_script", "main.lua"}}, false},
	{"typed", {{"lua54", "yes"}, {"is_kezv2", "yes"}, {"use_experimental_kyv2_oal", "yes"}, {"server_script", "main.lua"}},
	 true},
	{"lua53", {{"server_script", "main.lua"}}, false},
};

// The world with the console context the server attaches to its manager.
class HostileArguments : public testing::TestWithParam<Runtime>
{
protected:
	void SetUp() override
	{
		console::CreateContext(nullptr, &m_console);
		m_world.Manager()->SetComponent(m_console);
	}

	// The line "calls failures odd" the sweep printed, or all the resource
	// printed when it printed none.
	std::string Sweep()
	{
		const Runtime& runtime = GetParam();
		std::string source = ReadText(HOSTILE_SWEEP) + "\nlocal natives = (function() " + ReadText(NATIVES_LUA_TABLE) +
		                     " end)()\nOstra.CreateThread(function()\n\tlocal calls, failures, odd = HostileSweep(natives, " +
		                     (runtime.typed ? "true" : "false") +
		                     ")\n\tprint(('sweep\\t%d\\t%d\\t%s'):format(calls, failures, table.concat(odd, ',')))\nend)\n";
		std::string name = std::string("sweep") + runtime.name;
		auto resource = m_world.AddResource(name, runtime.manifest, {{"main.lua", source}});
		EXPECT_TRUE(resource->Start());
		std::string channel = "script:" + name;
		m_world.TickUntil([&] { return PrintedOn(channel).find("sweep\t") != std::string::npos; },
		                  std::chrono::seconds(120));
		std::string printed = PrintedOn(channel);
		size_t line = printed.find("sweep\t");
		return line == std::string::npos ? printed : printed.substr(line + 6, printed.find('\n', line) - line - 6);
	}

	LuaTestWorld m_world;
	fwRefContainer<console::Context> m_console;
};

TEST_P(HostileArguments, EveryCallIsAScriptErrorOrAnAnswerOfItsKind)
{
	std::string line = Sweep();
	size_t tab = line.find('\t');
	ASSERT_NE(tab, std::string::npos) << line;
	EXPECT_GT(std::stoi(line.substr(0, tab)), 0) << line;
	EXPECT_EQ(line.substr(line.find('\t', tab + 1) + 1), "") << "answers of another kind than the result";
}

// Text where a native takes a whole number that names no entity or player
// (an index): the call is a script error naming the native and the
// argument, where a typed wrapper once passed 1 and the untyped path the
// text's address. A typed wrapper raises its fixed text; the host printed
// the reason.
TEST_P(HostileArguments, TextForAnIndexIsAScriptErrorNamingTheNativeAndTheArgument)
{
	const Runtime& runtime = GetParam();
	std::string name = std::string("index") + runtime.name;
	auto resource = m_world.AddResource(name, runtime.manifest, {{"main.lua", R"(
for _, text in ipairs({ '4', 'abc', '0', '' }) do
	local ok, answer = pcall(GetResourceByFindIndex, text)
	print(('index[%s] %s %s'):format(text, tostring(ok), tostring(answer)))
end
print('index done')
)"}});
	ClearPrinted();
	ASSERT_TRUE(resource->Start());
	std::string channel = "script:" + name;
	m_world.TickUntil([&] { return PrintedOn(channel).find("index done") != std::string::npos; },
	                  std::chrono::seconds(10));
	std::string printed = PrintedOn(channel);
	const std::string reason = "GET_RESOURCE_BY_FIND_INDEX: argument at index 0 must be an integer, not text";
	for (const char* text : {"4", "abc", "0", ""})
	{
		std::string prefix = std::string("index[") + text + "] false ";
		size_t line = printed.find(prefix);
		ASSERT_NE(line, std::string::npos) << text << "\n" << printed;
		std::string error = printed.substr(line + prefix.size(), printed.find('\n', line) - line - prefix.size());
		if (runtime.typed)
		{
			EXPECT_EQ(error, "Native invocation failed.") << text;
		}
		else
		{
			EXPECT_NE(error.find(reason), std::string::npos) << text << ": " << error;
		}
	}
	if (runtime.typed)
	{
		std::string all;
		for (const PrintedText& piece : Printed())
		{
			all += piece.text;
		}
		EXPECT_NE(all.find("InvokeNative: execution failed: " + reason), std::string::npos) << all;
	}
}

INSTANTIATE_TEST_SUITE_P(EveryLuaRuntime, HostileArguments, testing::ValuesIn(kRuntimes),
                         [](const testing::TestParamInfo<Runtime>& info) { return std::string(info.param.name); });
}
}
