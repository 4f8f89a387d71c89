#include "clients/BanFileText.h"

#include "clients/BanEntry.h"

#include <nlohmann/json.hpp>

namespace ky
{
std::string BanFileText(const std::map<uint64_t, Ban>& bans, uint64_t nextId)
{
	using nlohmann::json;
	if (bans.empty())
	{
		return json{{"bans", json::array()}, {"nextId", nextId}}.dump(2) + "\n";
	}
	std::string text = "{\n  \"bans\": [\n";
	bool first = true;
	for (const auto& [number, ban] : bans)
	{
		// A script's reason may hold any bytes: they are written as U+FFFD
		// rather than refused.
		std::string entry = BanToJson(ban).dump(2, ' ', false, json::error_handler_t::replace);
		text += first ? "    " : ",\n    ";
		first = false;
		for (char ch : entry)
		{
			text += ch;
			if (ch == '\n')
			{
				text += "    ";
			}
		}
	}
	text += "\n  ],\n  \"nextId\": " + std::to_string(nextId) + "\n}\n";
	return text;
}
}
