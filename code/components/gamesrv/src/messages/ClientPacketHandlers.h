#pragma once

// What a connected player sends the server on its own account: a console
// command (msgServerCommand) and a script event for the server's resources
// (msgServerEvent). Each is held to per-client limits keyed by net id; a
// client that empties a limit and its flood limit, or sends more bytes than
// its size limit allows, is dropped.

#include "clients/Client.h"
#include "clients/ClientRegistry.h"
#include "NetBuffer.h"
#include "core/ServerGameStatePublic.h"
#include "ServerInstanceBase.h"

#include <string>
#include <vector>

namespace ky
{
// A command runs on svMain under the client's principals, its output
// captured on "forward:<net id>/..." channels (which the console hides) and
// sent back as the client event __kez_internal:serverPrint; its bans,
// warnings and errors are printed again on their own channels, naming the
// player (PlayerCommandOutput.h). A command no
// console command knows becomes the script event rconCommand (for a client
// allowed "command.<name>"), then __kez_internal:commandFallback.
class ServerCommandPacketHandler
{
public:
	// svMain: connects the two fallback listeners to the instance's console.
	explicit ServerCommandPacketHandler(ServerInstanceBase* instance);

	ServerCommandPacketHandler(const ServerCommandPacketHandler&) = delete;
	ServerCommandPacketHandler& operator=(const ServerCommandPacketHandler&) = delete;

	// svNetwork: the limits and the parsing; the command goes to svMain.
	static void Handle(ServerInstanceBase* instance, const ClientRef& client, net::Buffer& buffer);

private:
	// svMain.
	void Run(const ClientRef& client, const std::string& line);

	bool OnScriptCommand(const std::string& name, const std::vector<std::string>& arguments);
	bool OnClientCommand(const std::string& context);

	ServerInstanceBase* m_instance;
	// The line of the client command being run, for the fallback listener;
	// empty outside a run. svMain only.
	std::string m_rawCommand;
};

struct ServerEventPacketHandler
{
	// svNetwork: the limits, then the event is queued for the resource tick
	// with the source "net:<net id>".
	static void Handle(ServerInstanceBase* instance, const ClientRef& client, net::Buffer& buffer);
};

// A game event the client asks the server to relay (msgNetGameEventV2). The
// targets are kept once each when they exist, share the sender's routing
// bucket and see the sender's player; the game state then decides whether
// the event goes on at once, after a decision on svMain, or not at all.
struct NetGameEventPacketHandlerV2
{
	// svNetwork.
	static void Handle(ServerInstanceBase* instance, const ClientRef& client, net::Buffer& buffer);

	// The packet to every target that still exists; the bucket is carried
	// along only.
	static void RouteEvent(const fwRefContainer<ServerGameStatePublic>& gameState, uint32_t bucket,
	                       const std::vector<uint16_t>& targets, const fwRefContainer<ClientRegistry>& clients,
	                       const net::Buffer& packet);
};
}
