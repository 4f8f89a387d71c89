#pragma once

class ConsoleCommandManager;

namespace se::internal
{
// add_ace, add_principal, remove_ace, remove_principal, test_ace,
// list_principals and list_aces, for the whole process.
void RegisterAccessCommands(ConsoleCommandManager* manager);
}
