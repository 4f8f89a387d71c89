// The editor's lists: commands and variables once each with the variables'
// values, and the resource figures without the internal resource.

#include "EditorLists.h"

#include "console/Console.h"
#include "console/ConsoleCommand.h"
#include "console/ConVar.h"

#include <gtest/gtest.h>

using nlohmann::json;

TEST(EditorLists, CommandListNamesEachCommandOnceAndVariablesWithTheirValue)
{
	fwRefContainer<console::Context> context;
	console::CreateContext(nullptr, &context);
	ConVar<int> rate(context.GetRef(), "sv_editorRate", ConVar_None, 30);
	ConsoleCommand first(context.GetRef(), "Editor_Ping", [] {});
	ConsoleCommand second(context.GetRef(), "editor_ping", [] {});
	rate.GetHelper()->SetValueString("45");

	json list = kydk::ListCommands(*context);
	int pings = 0;
	int rates = 0;
	for (const auto& entry : list)
	{
		auto name = entry["name"].get<std::string>();
		if (name == "Editor_Ping" || name == "editor_ping")
		{
			++pings;
			EXPECT_EQ(entry, (json{{"name", name}, {"type", "cmd"}}));
		}
		if (name == "sv_editorRate")
		{
			++rates;
			EXPECT_EQ(entry, (json{{"name", "sv_editorRate"}, {"type", "var"}, {"value", "45"}}));
		}
	}
	EXPECT_EQ(pings, 1) << "names that differ only in case are one entry";
	EXPECT_EQ(rates, 1);
	EXPECT_EQ(list.dump().find(R"({"name":"sv_editorRate","type":"var","value":"45"})") != std::string::npos, true)
	    << "members in ascending key order";
}

TEST(EditorLists, ResourceFiguresLeaveOutOnlyTheInternalResource)
{
	auto ring = std::make_shared<const ky::TickMetrics<64, 200>>();
	auto data = [&](const char* name, double ms) { return ky::ResourceData{name, ms, ms / 10, -1, -1, ring, ms, ring}; };
	struct Case
	{
		std::vector<ky::ResourceData> datas;
		json payload;
	};
	const Case cases[] = {
	    {{}, json::array()},
	    {{data("_kez_internal", 1.0)}, json::array()},
	    {{data("alpha", 2.0), data("_kez_internal", 1.0), data("_kez_internal2", 0.5)},
	     json::array({json::array({"alpha", 2.0, 0.2, -1, -1}), json::array({"_kez_internal2", 0.5, 0.05, -1, -1})})},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(kydk::ResourceDatasPayload(c.datas), c.payload);
	}
}
