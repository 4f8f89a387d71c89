#pragma once

// ky::InfoHttpHandlerComponent: the server's status documents, served at
// /info.json, /dynamic.json and /players.json and copied by the heartbeat.
//   info     {"vars": the ServerInfo settings by name (`sets` among them),
//             "resources": the started resources' names, "server": "QuovanServer"};
//             cached, rebuilt when a second old.
//   dynamic  {"clients", "gametype", "hostname", "mapname", "sv_maxclients"};
//             built at each request.
//   players  [{"id": net id, "name", "ping"}] of the connected clients, never
//             their addresses; kept, and rebuilt at a request once a client
//             connected or left since it was built, or once it is a second
//             old (the pings move on).
//             A request that carries `Authorization: Bearer <token>` with the
//             token of sv_playerListToken (never when it is empty) gets each
//             player's "identifiers" too, built at each request: the
//             administration pages' monitor sets the token through the
//             server's input, which no one else reads.
//
// Threads: any (HTTP threads, svMain for the heartbeat); the kept texts are
// behind m_mutex: a request copies the text under it, which a players
// document of a crowd costs far less than its build.

#include "KyExport.h"
#include "Registry.h"
#include "ServerInstanceBase.h"
#include "fwRefCountable.h"

#include <chrono>
#include <mutex>
#include <string>

namespace ky
{
class KY_EXPORT InfoHttpHandlerComponent : public fwRefCountable
{
public:
	explicit InfoHttpHandlerComponent(ServerInstanceBase* instance) : m_instance(instance) {}

	std::string GetInfoJson();
	std::string GetDynamicJson();
	// The kept text, rebuilt first when stale.
	std::string GetPlayersJson();
	// The kept text as it is; "[]" until the first build.
	std::string GetCachedPlayersJson();
	// The players with their identifiers, built now.
	std::string GetPlayersJsonWithIdentifiers();

private:
	std::string BuildPlayersJson(bool withIdentifiers);

	ServerInstanceBase* m_instance;

	// Guards the kept texts and what tells when each was built.
	std::mutex m_mutex;
	std::string m_infoJson;
	std::chrono::steady_clock::time_point m_infoBuilt;
	std::string m_playersJson = "[]";
	std::chrono::steady_clock::time_point m_playersBuilt;
	// The registry's membership changes the kept players text was built at.
	uint64_t m_playersMembership = 0;
	bool m_playersKept = false;
};
}

DECLARE_INSTANCE_TYPE(ky::InfoHttpHandlerComponent)
