// The reader of a webstore's queue answer. Whatever the bytes, it returns
// (an exception escaping it would end the server) and, besides memory
// safety, what it accepts keeps the promises the webstore relies on:
//   - every id at most once, and each listed again is named once among
//     the duplicates;
//   - the next fetch within 10 seconds and an hour, each delay within
//     0 and a year;
//   - an online_only command names a player with an identifier, and every
//     command has a text;
//   - the report of the ids reads back as those ids.

#include "webstore/QueueAnswer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string error;
	auto answer = ky::ParseQueueAnswer(std::string_view(reinterpret_cast<const char*>(data), size), &error);
	if (!answer)
	{
		Check(!error.empty());
		return 0;
	}
	Check(answer->nextCheckMs >= 10000 && answer->nextCheckMs <= 3600000);

	std::set<int64_t> ids;
	std::vector<int64_t> listed;
	for (const auto& command : answer->commands)
	{
		Check(ids.insert(command.id).second);
		listed.push_back(command.id);
		Check(!command.text.empty());
		Check(command.delayMs >= 0 && command.delayMs <= int64_t(365) * 24 * 3600 * 1000);
		Check(!command.onlineOnly || (command.player && !command.player->identifier.empty()));
	}
	std::set<int64_t> duplicates(answer->duplicates.begin(), answer->duplicates.end());
	Check(duplicates.size() == answer->duplicates.size());
	for (int64_t id : duplicates)
	{
		Check(ids.contains(id));
	}

	auto report = nlohmann::json::parse(ky::ReportBody(listed));
	Check(report.at("ids").get<std::vector<int64_t>>() == listed);
	return 0;
}
