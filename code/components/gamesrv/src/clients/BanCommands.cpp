/*
 * Carries out the operator's ban, unban and banlist commands against one server's ban list.
 * BanCommand works out the duration and target first and calls ImposeBan only when both are sound,
 * so a typing mistake changes nothing. Unban takes a ban number or an identifier and passes what
 * was lifted to PrintLifted. Listing and lifting also tell the operator when the list is not
 * reaching its file.
 */
#include "clients/BanCommands.h"

#include "clients/BanAddress.h"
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

// The digit limit is what keeps the callers' std::stoul and std::stoull from throwing on overflow.
bool IsNumber(const std::string& text, size_t mostDigits)
{
	return !text.empty() && text.size() <= mostDigits &&
	       std::all_of(text.begin(), text.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
}

bool IsIdentifier(const std::string& text)
{
	// Both sides of the first colon need text, so "ip:" and ":x" fail. The value may hold further
	// colons, as IPv6 addresses do.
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
		                         "ip:192.0.2.1 or a range such as ip:192.0.2.0/24, then an optional duration (30m, "
		                         "12h, 7d, 2w or permanent) and a reason: ban TARGET [DURATION] [REASON]\n";
		return false;
	}

	BanRequest request;
	request.by = "console";
	size_t reasonFrom = 1;
	if (arguments.Count() > 1)
	{
		// This is read before the target is looked at. A mistyped duration must stop the command,
		// or it would pass as the reason of a ban without an end.
		BanDurationWord word = ReadBanDuration(arguments.Get(1));
		if (word.kind == BanDurationWord::Kind::Mistyped)
		{
			execution.errorBuffer << word.problem << ": " << kBanDurationForms << ". Nothing was banned.\n";
			return false;
		}
		if (word.kind != BanDurationWord::Kind::Reason)
		{
			// The word was a duration, so the reason starts one argument later. In "ban 5 7d spam"
			// it is "spam"; in "ban 5 spam" the reason starts at argument 1.
			reasonFrom = 2;
		}
		if (word.kind == BanDurationWord::Kind::Length)
		{
			// Only a length sets the seconds; a permanent ban leaves the request's default.
			request.seconds = word.seconds;
		}
	}

	const std::string& target = arguments.Get(0);
	std::string problem;
	// Nine digits at most is 999999999, which fits the uint32_t cast below.
	if (IsNumber(target, 9))
	{
		ClientRef client = server.GetClientRegistry()->GetClientByNetId(static_cast<uint32_t>(std::stoul(target)));
		if (!client || !client->HasNetId())
		{
			console::Printf(kChannel, "No player has the id %s; status lists the players.\n", target);
			return true;
		}
		// Copies all the identifiers the player has now, so the ban does not rest on the address
		// alone.
		request.identifiers = client->GetIdentifiers();
		request.name = client->GetName();
	}
	else if (!ParseBanAddress(target, &problem) && !problem.empty())
	{
		execution.errorBuffer << target << " is no address to ban: " << problem << ". Nothing was banned.\n";
		return false;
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

	request.reason = arguments.JoinFrom(reasonFrom);
	if (request.reason.empty())
	{
		request.reason = kDefaultBanReason;
	}
	ImposeBan(server, std::move(request));
	return true;
}

void PrintLifted(const BanList::Lifted& lifted)
{
	for (const Ban& ban : lifted.bans)
	{
		console::Printf(kChannel, "Lifted ban %s\n", DescribeBan(ban));
	}
	if (!lifted.bans.empty())
	{
		// With nothing lifted there is no change whose saving could have failed.
		SayUnsaved(lifted.saving, lifted.why, BanChangeKind::Lift);
	}
}

void Unban(GameServer& server, const std::string& target)
{
	BanList* bans = BansOf(server.GetInstance());
	if (!bans)
	{
		return;
	}
	// Both "#12" and "12" name ban 12. The stripped text serves only the number test; an
	// identifier is looked up as it was typed.
	std::string number = target.starts_with('#') ? target.substr(1) : target;
	// Sixteen digits are enough for kMostBanNumber, and any such number fits in 64 bits.
	if (IsNumber(number, 16))
	{
		auto lifted = bans->RemoveNumbered(std::stoull(number), BanClockNow());
		if (lifted.bans.empty())
		{
			console::Printf(kChannel, "No ban has the number %s; banlist lists them.\n", number);
		}
		PrintLifted(lifted);
		return;
	}
	auto lifted = bans->RemoveHolding(target, BanClockNow());
	if (lifted.bans.empty())
	{
		console::Printf(kChannel, "No ban holds %s; banlist lists them.\n", target);
	}
	PrintLifted(lifted);
}

void ListBans(GameServer& server)
{
	BanList* bans = BansOf(server.GetInstance());
	if (!bans)
	{
		console::Printf(kChannel, "No bans.\n");
		return;
	}
	std::vector<Ban> active = bans->Active(BanClockNow());
	if (active.empty())
	{
		console::Printf(kChannel, "No bans.\n");
	}
	for (const Ban& ban : active)
	{
		console::Printf(kChannel, "%s\n", DescribeBan(ban));
	}
	if (!active.empty())
	{
		console::Printf(kChannel, "%d ban%s, kept in %s.\n", static_cast<int>(active.size()),
		                active.size() == 1 ? "" : "s", bans->GetPath());
	}
	// A list that is not written at all takes precedence; the last write error is asked for only
	// when there is no such reason.
	if (std::string why = bans->NotWritten(); !why.empty())
	{
		console::PrintWarning(kChannel, "This server writes nothing to the ban list %s: %s.\n", bans->GetPath(), why);
	}
	else if (std::string error = bans->WriteError(); !error.empty())
	{
		console::PrintWarning(kChannel, "The ban list could not be written last time (%s): its journal holds the "
		                                "changes.\n",
		                      error);
	}
}
}

void AddBanCommands(GameServer& server, std::vector<std::unique_ptr<ConsoleCommand>>& commands)
{
	console::Context* context = server.GetInstance()->GetComponent<console::Context>().GetRef();
	// The callbacks capture the server by reference, so the commands in the vector must not
	// outlive it.
	commands.push_back(std::make_unique<ConsoleCommand>(
	    context, "ban", console::kAnyArgumentCount,
	    [&server](ConsoleExecutionContext& execution) { return BanCommand(server, execution); }));
	commands.push_back(
	    std::make_unique<ConsoleCommand>(context, "unban", [&server](const std::string& target) { Unban(server, target); }));
	commands.push_back(std::make_unique<ConsoleCommand>(context, "banlist", [&server] { ListBans(server); }));
}
}
