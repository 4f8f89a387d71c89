#pragma once

// The natives a client runs for the server: each native of the RPC
// description is registered as a forwarding handler (RpcNativeHandler.h)
// that writes msgRpcNative to the client the call is for; a native that
// creates answers a handle that names the client's creation once it comes.

#include <string>

namespace ky
{
class ServerInstanceBase;

// "ostra:/scripting/rpc_natives.json": one description for both games.
std::string RpcDescriptionPath();

// Server creation, for the component's own game only: loads the
// description at the path and registers every native of it but those the
// game runs itself (gta5's server setters); prints why when there is none.
bool RegisterRpcNatives(ServerInstanceBase* instance, const std::string& path);
}
