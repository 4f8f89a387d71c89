#include "webstore/QueueAnswer.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace ky
{
namespace
{
constexpr double kDefaultNextCheckSeconds = 60;
constexpr double kMinNextCheckSeconds = 10;
constexpr double kMaxNextCheckSeconds = 3600;
// A delay beyond a year is a store's mistake, not a plan.
constexpr double kMaxDelaySeconds = 365.0 * 24 * 3600;

using Json = nlohmann::json;
using Reading = std::expected<void, std::string>;

Reading ReadPlayer(const Json& command, const std::string& name, WebstoreCommand& out)
{
	auto player = command.find("player");
	if (player == command.end() || player->is_null())
	{
		return {};
	}
	if (!player->is_object())
	{
		return std::unexpected(name + "'s player is neither an object nor null");
	}
	auto identifier = player->find("identifier");
	if (identifier == player->end() || !identifier->is_string() || identifier->get_ref<const std::string&>().empty())
	{
		return std::unexpected(name + "'s player has no identifier");
	}
	auto playerName = player->find("name");
	if (playerName == player->end() || !playerName->is_string())
	{
		return std::unexpected(name + "'s player has no name");
	}
	out.player = WebstorePlayer{identifier->get<std::string>(), playerName->get<std::string>()};
	return {};
}

Reading ReadCommand(const Json& command, size_t index, WebstoreCommand& out)
{
	if (!command.is_object())
	{
		return std::unexpected(fmt::format("commands[{}] is not an object", index));
	}
	auto id = command.find("id");
	if (id == command.end() || !id->is_number_integer() ||
	    (id->is_number_unsigned() && id->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())))
	{
		return std::unexpected(fmt::format("commands[{}] has no whole-number id", index));
	}
	out.id = id->get<int64_t>();
	std::string name = fmt::format("command {}", out.id);

	auto text = command.find("command");
	if (text == command.end() || !text->is_string() || text->get_ref<const std::string&>().empty())
	{
		return std::unexpected(name + " has no command text");
	}
	out.text = text->get<std::string>();

	if (auto read = ReadPlayer(command, name, out); !read)
	{
		return read;
	}

	if (auto online = command.find("online_only"); online != command.end())
	{
		if (!online->is_boolean())
		{
			return std::unexpected(name + "'s online_only is neither true nor false");
		}
		out.onlineOnly = online->get<bool>();
	}
	if (out.onlineOnly && !out.player)
	{
		return std::unexpected(name + " is online_only but names no player");
	}

	if (auto delay = command.find("delay_seconds"); delay != command.end())
	{
		if (!delay->is_number() || delay->get<double>() < 0 || delay->get<double>() > kMaxDelaySeconds)
		{
			return std::unexpected(name + "'s delay_seconds is not a number of seconds from 0 to a year");
		}
		out.delayMs = std::llround(delay->get<double>() * 1000);
	}
	return {};
}
}

std::expected<QueueAnswer, std::string> ParseQueueAnswer(std::string_view body)
{
	Json document;
	try
	{
		document = Json::parse(body);
	}
	catch (const Json::parse_error& error)
	{
		return std::unexpected(fmt::format("it is not JSON (error at byte {})", error.byte));
	}
	if (!document.is_object())
	{
		return std::unexpected(std::string("it is not a JSON object"));
	}

	QueueAnswer answer;
	double nextCheck = kDefaultNextCheckSeconds;
	if (auto next = document.find("next_check"); next != document.end())
	{
		if (!next->is_number())
		{
			return std::unexpected(std::string("next_check is not a number of seconds"));
		}
		nextCheck = std::clamp(next->get<double>(), kMinNextCheckSeconds, kMaxNextCheckSeconds);
	}
	answer.nextCheckMs = std::llround(nextCheck * 1000);

	auto commands = document.find("commands");
	if (commands == document.end() || !commands->is_array())
	{
		return std::unexpected(std::string("it has no commands list"));
	}
	std::set<int64_t> ids;
	for (size_t index = 0; index < commands->size(); ++index)
	{
		WebstoreCommand command;
		if (auto read = ReadCommand((*commands)[index], index, command); !read)
		{
			return std::unexpected(read.error());
		}
		if (!ids.insert(command.id).second)
		{
			return std::unexpected(fmt::format("command {} is listed twice", command.id));
		}
		answer.commands.push_back(std::move(command));
	}
	return answer;
}

std::string ReportBody(const std::vector<int64_t>& ids)
{
	return Json{{"ids", ids}}.dump();
}
}
