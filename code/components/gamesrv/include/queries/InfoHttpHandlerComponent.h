#pragma once

// ky::InfoHttpHandlerComponent: the server's status documents, served at
// /info.json, /dynamic.json and /players.json and copied by the heartbeat.
//   info     {"vars": the ServerInfo settings by name (`sets` among them),
//             "resources": the started resources' names, "server": "QuovanServer"};
//             cached, rebuilt when a second old.
//   dynamic  {"clients", "gametype", "hostname", "mapname", "sv_maxclients"};
//             built at each request.
//   players  [{"id": net id, "name", "ping"}] of the connected clients, never
//             their addresses; rebuilt at each request and kept for the
//             heartbeat.
//
// Threads: any (HTTP threads, svMain for the heartbeat); the cached texts are
// behind m_mutex.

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
	// Rebuilt now; the heartbeat reads the last one through GetCachedPlayersJson.
	std::string GetPlayersJson();
	// "[]" until the first build.
	std::string GetCachedPlayersJson();

private:
	ServerInstanceBase* m_instance;

	// Guards the two cached texts and the info's build time.
	std::mutex m_mutex;
	std::string m_infoJson;
	std::chrono::steady_clock::time_point m_infoBuilt;
	std::string m_playersJson = "[]";
};
}

DECLARE_INSTANCE_TYPE(ky::InfoHttpHandlerComponent)
