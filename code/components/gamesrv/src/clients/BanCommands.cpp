#include "clients/BanCommands.h"

#include "clients/BanTexts.h"
#include "clients/Bans.h"
#include "clients/ClientRegistry.h"
#include "core/GameServer.h"

#include "ServerInstanceBase.h"
#include "console/Console.h"
#include "console/ConsoleContext.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace ky
{
namespace
{
constexpr const char* kChannel = "bans";
constexpr const char* kDefaultReason = "Banned by the server's operator.";

bool IsNumber(const std::string& text)
{
	return !text.empty() && text.size() <= 9 &&
	       std::all_of(text.begin(), text.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
}

bool IsIdentifier(const std::string& text)
{
	size_t colon = text.find(':');
	return colon != std::string::npos && colon > 0 && colon + 1 < text.size() &&
	       std::none_of(text.begin(), text.end(), [](char ch) { return std::isspace(static_cast<unsigned char>(ch)); });
}

bool BanCommand(GameServer& server, ConsoleExecutionContext& execution)
{
	const ProgramArguments& arguments = execution.arguments;
	if (arguments.Count() < 1)
	{
		execution.errorBuffer << "ban takes the id of a player (status lists them) or an identifier such as "
		                         "ip:192.0.2.1, then an optional duration (30m, 12h, 7d, 2w) and a reason: ban "
		                         "TARGET [DURATION] [REASON]\n";
		return false;
	}

	BanRequest request;
	request.by = "console";
	const std::string& target = arguments.Get(0);
	if (IsNumber(target))
	{
		ClientRef client = server.GetClientRegistry()->GetClientByNetId(static_cast<uint32_t>(std::stoul(target)));
		if (!client || !client->HasNetId())
		{
			console::Printf(kChannel, "No player has the id %s; status lists the players.\n", target);
			return true;
		}
		request.identifiers = client->GetIdentifiers();
		request.name = client->GetName();
	}
	else if (IsIdentifier(target))
	{
		request.identifiers = {target};
	}
	else
	{
		console::Printf(kChannel, "%s is neither the id of a player nor an identifier such as ip:192.0.2.1.\n", target);
		return true;
	}

	size_t reasonFrom = 1;
	if (arguments.Count() > 1)
	{
		if (auto seconds = ParseBanDuration(arguments.Get(1)))
		{
			request.seconds = seconds;
			reasonFrom = 2;
		}
	}
	request.reason = arguments.JoinFrom(reasonFrom);
	if (request.reason.empty())
	{
		request.reason = kDefaultReason;
	}
	ImposeBan(server, std::move(request));
	return true;
}

void PrintLifted(const std::vector<Ban>& lifted, const std::string& saveError)
{
	for (const Ban& ban : lifted)
	{
		console::Printf(kChannel, "Lifted ban %s\n", DescribeBan(ban));
	}
	if (!saveError.empty())
	{
		console::PrintError(kChannel, "The ban list could not be saved (%s): the file still holds what was lifted.\n",
		                    saveError);
	}
}

void Unban(GameServer& server, const std::string& target)
{
	BanList* bans = BansOf(server.GetInstance());
	if (!bans)
	{
		return;
	}
	std::string number = target.starts_with('#') ? target.substr(1) : target;
	std::string saveError;
	if (IsNumber(number))
	{
		auto lifted = bans->RemoveNumbered(static_cast<uint32_t>(std::stoul(number)), BanClockNow(), &saveError);
		if (lifted.empty())
		{
			console::Printf(kChannel, "No ban has the number %s; banlist lists them.\n", number);
		}
		PrintLifted(lifted, saveError);
		return;
	}
	auto lifted = bans->RemoveHolding(target, BanClockNow(), &saveError);
	if (lifted.empty())
	{
		console::Printf(kChannel, "No ban holds %s; banlist lists them.\n", target);
	}
	PrintLifted(lifted, saveError);
}

void ListBans(GameServer& server)
{
	BanList* bans = BansOf(server.GetInstance());
	std::vector<Ban> active = bans ? bans->Active(BanClockNow()) : std::vector<Ban>{};
	if (active.empty())
	{
		console::Printf(kChannel, "No bans.\n");
		return;
	}
	for (const Ban& ban : active)
	{
		console::Printf(kChannel, "%s\n", DescribeBan(ban));
	}
	console::Printf(kChannel, "%d ban%s, kept in %s.\n", static_cast<int>(active.size()), active.size() == 1 ? "" : "s",
	                bans->GetPath());
}
}

void AddBanCommands(GameServer& server, std::vector<std::unique_ptr<ConsoleCommand>>& commands)
{
	console::Context* context = server.GetInstance()->GetComponent<console::Context>().GetRef();
	commands.push_back(std::make_unique<ConsoleCommand>(
	    context, "ban", console::kAnyArgumentCount,
	    [&server](ConsoleExecutionContext& execution) { return BanCommand(server, execution); }));
	commands.push_back(
	    std::make_unique<ConsoleCommand>(context, "unban", [&server](const std::string& target) { Unban(server, target); }));
	commands.push_back(std::make_unique<ConsoleCommand>(context, "banlist", [&server] { ListBans(server); }));
}
}
