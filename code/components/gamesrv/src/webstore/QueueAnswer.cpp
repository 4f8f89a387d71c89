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

std::nullopt_t Refuse(std::string reason, std::string* error)
{
	*error = std::move(reason);
	return std::nullopt;
}
// Why a part of the answer is malformed; nothing when it is not.
using Fault = std::optional<std::string>;

Fault ReadPlayer(const Json& command, const std::string& name, WebstoreCommand& out)
{
	auto player = command.find("player");
	if (player == command.end() || player->is_null())
	{
		return std::nullopt;
	}
	if (!player->is_object())
	{
		return name + "'s player is neither an object nor null";
	}
	auto identifier = player->find("identifier");
	if (identifier == player->end() || !identifier->is_string() || identifier->get_ref<const std::string&>().empty())
	{
		return name + "'s player has no identifier";
	}
	auto playerName = player->find("name");
	if (playerName == player->end() || !playerName->is_string())
	{
		return name + "'s player has no name";
	}
	out.player = WebstorePlayer{identifier->get<std::string>(), playerName->get<std::string>()};
	return std::nullopt;
}

Fault ReadCommand(const Json& command, size_t index, WebstoreCommand& out)
{
	if (!command.is_object())
	{
		return fmt::format("commands[{}] is not an object", index);
	}
	auto id = command.find("id");
	if (id == command.end() || !id->is_number_integer() ||
	    (id->is_number_unsigned() && id->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())))
	{
		return fmt::format("commands[{}] has no whole-number id", index);
	}
	out.id = id->get<int64_t>();
	std::string name = fmt::format("command {}", out.id);

	auto text = command.find("command");
	if (text == command.end() || !text->is_string() || text->get_ref<const std::string&>().empty())
	{
		return name + " has no command text";
	}
	out.text = text->get<std::string>();

	if (auto fault = ReadPlayer(command, name, out))
	{
		return fault;
	}

	if (auto online = command.find("online_only"); online != command.end())
	{
		if (!online->is_boolean())
		{
			return name + "'s online_only is neither true nor false";
		}
		out.onlineOnly = online->get<bool>();
	}
	if (out.onlineOnly && !out.player)
	{
		return name + " is online_only but names no player";
	}

	if (auto delay = command.find("delay_seconds"); delay != command.end())
	{
		if (!delay->is_number() || delay->get<double>() < 0 || delay->get<double>() > kMaxDelaySeconds)
		{
			return name + "'s delay_seconds is not a number of seconds from 0 to a year";
		}
		out.delayMs = std::llround(delay->get<double>() * 1000);
	}
	return std::nullopt;
}
}

std::optional<QueueAnswer> ParseQueueAnswer(std::string_view body, std::string* error)
{
	Json document;
	try
	{
		document = Json::parse(body);
	}
	catch (const Json::parse_error& thrown)
	{
		return Refuse(fmt::format("it is not JSON (error at byte {})", thrown.byte), error);
	}
	catch (const Json::out_of_range&)
	{
		// A number beyond a double's range (1e400), which is no parse_error.
		return Refuse("it holds a number too large to read", error);
	}
	catch (const Json::exception& thrown)
	{
		// Whatever else the library throws is the answer's fault too; its
		// text quotes the answer, which is not printed.
		return Refuse(fmt::format("it is not JSON the server can read (error {})", thrown.id), error);
	}
	if (!document.is_object())
	{
		return Refuse("it is not a JSON object", error);
	}

	QueueAnswer answer;
	double nextCheck = kDefaultNextCheckSeconds;
	if (auto next = document.find("next_check"); next != document.end())
	{
		if (!next->is_number())
		{
			return Refuse("next_check is not a number of seconds", error);
		}
		nextCheck = std::clamp(next->get<double>(), kMinNextCheckSeconds, kMaxNextCheckSeconds);
	}
	answer.nextCheckMs = std::llround(nextCheck * 1000);

	auto commands = document.find("commands");
	if (commands == document.end() || !commands->is_array())
	{
		return Refuse("it has no commands list", error);
	}
	std::set<int64_t> ids;
	for (size_t index = 0; index < commands->size(); ++index)
	{
		WebstoreCommand command;
		if (auto fault = ReadCommand((*commands)[index], index, command))
		{
			return Refuse(std::move(*fault), error);
		}
		if (!ids.insert(command.id).second)
		{
			if (std::ranges::find(answer.duplicates, command.id) == answer.duplicates.end())
			{
				answer.duplicates.push_back(command.id);
			}
			continue;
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
