#pragma once

// The natives a client runs for the server: each native of the RPC
// description is registered as a forwarding handler that writes
// msgRpcNative to the client owning the entity (or player) the call is
// about. A native whose name begins with "CREATE_" is a creating native: the
// client makes the entity and the script's handle binds to it.

#include <string>

namespace ky
{
class ServerInstanceBase;

// "ostra:/scripting/rpc_natives.json": one description for both games.
std::string RpcDescriptionPath();

// Server creation, for the component's own game only: loads the
// description at the path and registers every native of it (creation
// natives included); prints why when there is none.
bool RegisterRpcNatives(ServerInstanceBase* instance, const std::string& path);
}
