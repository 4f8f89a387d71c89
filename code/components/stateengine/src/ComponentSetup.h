#pragma once

// The entity-state component's hooks, run by its entry at load and by the
// server instance's creation; the tests run them on instances of their own.

#include <string>

namespace ky
{
class HandlerMapComponent;
class ServerInstanceBase;

// Every hook below first asks whether the instance's game (the `gamename`
// setting) is this component's (ServesThisGame), and does nothing when it
// is not.

// Once per process, at load: the script handle pool's first slots and the
// clone dictionary from that file.
void PrepareStateComponent(const std::string& dictionaryPath);

// The game's natives, in the process's native table.
void RegisterStateNatives();

// Server creation, first of all handlers: the settings and mode flags.
bool SetUpSettings(ServerInstanceBase* instance);

// Server creation, after the settings: the natives, once per process.
bool SetUpNatives(ServerInstanceBase* instance);

// Server creation, at order 0: the wanted-level natives.
bool SetUpWantedLevelNatives(ServerInstanceBase* instance);

// Server creation, after the other handlers: the engine and its handlers.
// Finds the game server's handler map.
bool SetUpEngine(ServerInstanceBase* instance);
// Server creation, after the engine: the RPC natives of the shipped
// description.
bool SetUpRpcNatives(ServerInstanceBase* instance);

// The engine of a game that serves this component's game, with its message
// handlers in the map.
void SetUpEngineWith(ServerInstanceBase* instance, HandlerMapComponent& handlers);
}
