#pragma once

#include "console/ConsoleCommand.h"

#include <memory>
#include <vector>

namespace ky
{
class GameServer;

// `status`, `clientkick` and the ban commands in the server's instance; they
// live as long as what they return.
std::vector<std::unique_ptr<ConsoleCommand>> CreatePlayerCommands(GameServer& server);
}
