#pragma once

class ConsoleCommandManager;

namespace console::internal
{
// con_addChannelFilter, con_removeChannelFilter and con_channelFilters.
void RegisterChannelFilterCommands(ConsoleCommandManager* manager);
}
