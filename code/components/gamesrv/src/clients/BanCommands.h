#pragma once

// The operator's ban commands, in the server's instance:
//
//     ban <net id or identifier> [duration] [reason]
//     unban <ban number or identifier>
//     banlist
//
// A net id bans every identifier of that player; an identifier is any
// "type:value" a player may hold ("ip:192.0.2.1"), or a range of addresses
// ("ip:192.0.2.0/24", "ip:2001:db8::/32"). A duration is a number and one of
// s, m, h, d or w, or "permanent"; without one a ban does not end. A word in
// its place that starts as a number does but is no duration bans nothing
// (BanTexts.h). The reason is the rest of the line. Like clientkick, only the console and rcon may run
// them by default (add_ace grants command.ban and the others).

#include "console/ConsoleCommand.h"

#include <memory>
#include <vector>

namespace ky
{
class GameServer;

void AddBanCommands(GameServer& server, std::vector<std::unique_ptr<ConsoleCommand>>& commands);
}
