// The operator's view of the players: `status` lists the connected ones and
// `clientkick` drops one (the ban list's commands are in BanCommands.cpp).
// Both run wherever console commands run (svMain); only the console and
// rcon (which acts as the console) hold the rights to them by default.

#include "clients/PlayerCommands.h"

#include "clients/BanCommands.h"

#include "clients/ClientRegistry.h"
#include "clients/UnmappedAddress.h"
#include "core/GameServer.h"

#include "console/Console.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleContext.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace ky
{
namespace
{
constexpr const char* kDefaultKickReason = "Kicked by the server's operator.";

std::string FormatOnline(uint32_t seconds)
{
	return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

void PrintStatus(ClientRegistry* registry)
{
	std::vector<ClientRef> players;
	registry->ForAllClients([&players](const ClientRef& client) {
		// Clients still in the handshake are no players yet.
		if (client->HasConnected())
		{
			players.push_back(client);
		}
	});
	if (players.empty())
	{
		console::Printf("cmd", "No players are connected.\n");
		return;
	}
	std::sort(players.begin(), players.end(),
	          [](const ClientRef& a, const ClientRef& b) { return a->GetNetId() < b->GetNetId(); });

	console::Printf("cmd", "%s\n", fmt::format("{:>6}  {:<24}  {:<40}  {:>5}  {:>9}", "id", "name", "endpoint", "ping",
	                                           "online"));
	for (const ClientRef& client : players)
	{
		console::Printf("cmd", "%s\n",
		                fmt::format("{:>6}  {:<24}  {:<40}  {:>5}  {:>9}", client->GetNetId(), client->GetName(),
		                            Unmapped(client->GetAddress()).ToString(), client->GetPing(),
		                            FormatOnline(client->GetSecondsOnline())));
	}
	console::Printf("cmd", "%d player%s.\n", static_cast<int>(players.size()), players.size() == 1 ? "" : "s");
}

// `clientkick ID [REASON]`: the reason is the rest of the line, quoted or
// not, and a player kicked without one is told who did it.
bool Kick(GameServer& server, ConsoleExecutionContext& execution)
{
	if (execution.arguments.Count() < 1)
	{
		execution.errorBuffer << "clientkick takes the id of a player (status lists them) and a reason: clientkick "
		                         "ID [REASON]\n";
		return false;
	}
	int netId = 0;
	if (!console::internal::ConvertArgument(execution, 0, netId))
	{
		return false;
	}
	std::string reason = execution.arguments.JoinFrom(1);
	if (reason.empty())
	{
		reason = kDefaultKickReason;
	}

	ClientRef client;
	if (netId >= 0)
	{
		client = server.GetClientRegistry()->GetClientByNetId(static_cast<uint32_t>(netId));
	}
	if (!client || !client->HasNetId())
	{
		console::Printf("cmd", "No player has the id %d; status lists the players.\n", netId);
		return true;
	}
	console::Printf("cmd", "Dropping %s (id %d): %s\n", client->GetName(), netId, reason);
	// The operator is no resource: playerDropped names none.
	server.KickClient(client, "", reason);
	return true;
}
}

std::vector<std::unique_ptr<ConsoleCommand>> CreatePlayerCommands(GameServer& server)
{
	console::Context* context = server.GetInstance()->GetComponent<console::Context>().GetRef();
	std::vector<std::unique_ptr<ConsoleCommand>> commands;
	commands.push_back(
	    std::make_unique<ConsoleCommand>(context, "status", [&server] { PrintStatus(server.GetClientRegistry()); }));
	commands.push_back(std::make_unique<ConsoleCommand>(
	    context, "clientkick", console::kAnyArgumentCount,
	    [&server](ConsoleExecutionContext& execution) { return Kick(server, execution); }));
	AddBanCommands(server, commands);
	return commands;
}
}
