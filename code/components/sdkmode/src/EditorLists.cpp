#include "EditorLists.h"

#include "console/ConsoleCommandManager.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <algorithm>
#include <set>

namespace kydk
{
namespace
{
// The editor's own resource; its figures would only confuse its user.
constexpr std::string_view kInternalResource = "_kez_internal";

struct CaseInsensitiveLess
{
	bool operator()(const std::string& left, const std::string& right) const
	{
		return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
			return std::tolower(static_cast<unsigned char>(a)) < std::tolower(static_cast<unsigned char>(b));
		});
	}
};
}

nlohmann::json ListCommands(console::Context& context)
{
	std::set<std::string, CaseInsensitiveLess> names;
	context.GetCommandManager()->ForAllCommands([&names](const std::string& name) { names.insert(name); });

	auto* variables = context.GetVariableManager();
	nlohmann::json list = nlohmann::json::array();
	for (const auto& name : names)
	{
		if (auto entry = variables->FindEntryRaw(name))
		{
			list.push_back({{"name", name}, {"type", "var"}, {"value", entry->GetValueString()}});
		}
		else
		{
			list.push_back({{"name", name}, {"type", "cmd"}});
		}
	}
	return list;
}

nlohmann::json ResourceDatasPayload(const std::vector<ky::ResourceData>& datas)
{
	nlohmann::json payload = nlohmann::json::array();
	for (const auto& data : datas)
	{
		if (std::get<0>(data) == kInternalResource)
		{
			continue;
		}
		payload.push_back({std::get<0>(data), std::get<1>(data), std::get<2>(data), std::get<3>(data), std::get<4>(data)});
	}
	return payload;
}
}
