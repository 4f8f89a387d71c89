// The status documents and their endpoints. Each endpoint holds a sender to
// its limit (`http_info` for /info.json and /dynamic.json, `http_players`
// for /players.json); a refusal is answered 429.

#include "queries/InfoHttpHandlerComponent.h"

#include "clients/ClientRegistry.h"
#include "core/GameServer.h"
#include "queries/HttpRateLimit.h"
#include "queries/MonitorToken.h"
#include "HttpServerManager.h"
#include "ResourceManager.h"

#include "InitFunction.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"
#include "console/SecretSettings.h"
#include "console/SecretValues.h"

#include <nlohmann/json.hpp>

namespace ky
{
namespace
{
constexpr auto kInfoLifetime = std::chrono::seconds(1);
constexpr auto kPlayersLifetime = std::chrono::seconds(1);

// A variable that does not exist reads the same as one set to nothing: an empty string.
std::string Setting(ServerInstanceBase* instance, const std::string& name)
{
	auto entry = instance->GetComponent<console::Context>()->GetVariableManager()->FindEntryRaw(name);
	return entry ? entry->GetValueString() : std::string();
}

// Host names, settings and player names may hold invalid UTF-8; replacing it keeps one bad value
// from making the dump throw and losing the whole document.
std::string Dump(const nlohmann::json& document)
{
	return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

struct Endpoint
{
	const char* path;
	const char* limit;
	std::string (InfoHttpHandlerComponent::*build)();
};

constexpr Endpoint kEndpoints[] = {
	{"/info.json", "http_info", &InfoHttpHandlerComponent::GetInfoJson},
	{"/dynamic.json", "http_info", &InfoHttpHandlerComponent::GetDynamicJson},
	{"/players.json", "http_players", &InfoHttpHandlerComponent::GetPlayersJson},
};

bool AddInfoEndpoints(ServerInstanceBase* instance)
{
	auto documents = MakeRef<InfoHttpHandlerComponent>(instance);
	instance->SetComponent(documents);
	// Used at once below, so the HttpServerManager has to be on the instance before this callback
	// runs.
	auto http = instance->GetComponent<HttpServerManager>();
	for (const Endpoint& endpoint : kEndpoints)
	{
		// The handler outlives this function, so it holds its own reference to the documents and
		// its own copy of the table row.
		http->AddEndpoint(endpoint.path, [instance, documents, endpoint](const fwRefContainer<net::HttpRequest>& request,
		                                                                 fwRefContainer<net::HttpResponse> response) {
			// Comes before any document is built, so a refused request costs no build.
			if (!AdmitHttpRequest(instance, RateLimitNamed(endpoint.limit), request, response))
			{
				return;
			}
			response->SetHeader("Content-Type", "application/json; charset=utf-8");
			// Comparing the member pointer confines the token check to /players.json; the other
			// two paths give the same answer with or without a token.
			if (endpoint.build == &InfoHttpHandlerComponent::GetPlayersJson && BearsMonitorToken(instance, *request))
			{
				response->End(documents->GetPlayersJsonWithIdentifiers());
				return;
			}
			response->End(((*documents).*endpoint.build)());
		});
	}
	return true;
}

InitFunction g_infoEndpoints([] { ServerInstanceBase::OnServerCreate.Connect(&AddInfoEndpoints, 1500); });
}

std::string InfoHttpHandlerComponent::GetInfoJson()
{
	// Held through the build, so requests that arrive together once the text has expired wait for
	// one build and share it.
	std::lock_guard lock(m_mutex);
	auto now = std::chrono::steady_clock::now();
	// Empty text means nothing has been built yet. Text built at 10.0 s is still served at 10.9 s
	// and rebuilt at 11.0 s.
	if (!m_infoJson.empty() && now - m_infoBuilt < kInfoLifetime)
	{
		return m_infoJson;
	}

	nlohmann::json vars = nlohmann::json::object();
	m_instance->GetComponent<console::Context>()->GetVariableManager()->ForAllVariables(
	    [&vars](const std::string& name, int, const ConsoleVariableManager::EntryPtr& entry) {
		    // A variable has to pass both tests, one on its name and one on its value, so a
		    // harmless name does not publish a value that the second test rejects.
		    if (!console::IsSecretSetting(name) && !console::GivesAServerSecretAValue(entry->GetValueString()))
		    {
			    vars[name] = entry->GetValueString();
		    }
	    },
	    ConVar_ServerInfo);
	nlohmann::json resources = nlohmann::json::array();
	if (m_instance->HasComponent<ResourceManager>())
	{
		m_instance->GetComponent<ResourceManager>()->ForAllResources([&resources](const fwRefContainer<Resource>& resource) {
			if (resource->GetState() == ResourceState::Started)
			{
				resources.push_back(resource->GetName());
			}
		});
	}
	m_infoJson = Dump({{"resources", resources}, {"server", "QuovanServer"}, {"vars", vars}});
	m_infoBuilt = now;
	return m_infoJson;
}

std::string InfoHttpHandlerComponent::GetDynamicJson()
{
	// Built anew on each call, with no lock or kept text. The client count is a JSON number, but
	// sv_maxclients is the setting's text, such as "48".
	auto clients = m_instance->GetComponent<ClientRegistry>()->GetConnectedClientCount();
	return Dump({{"clients", clients},
	             {"gametype", Setting(m_instance, "gametype")},
	             {"hostname", Setting(m_instance, "sv_hostname")},
	             {"mapname", Setting(m_instance, "mapname")},
	             {"sv_maxclients", Setting(m_instance, "sv_maxclients")}});
}

std::string InfoHttpHandlerComponent::GetPlayersJson()
{
	auto registry = m_instance->GetComponent<ClientRegistry>();
	std::lock_guard lock(m_mutex);
	auto now = std::chrono::steady_clock::now();
	// Read before the build: a client that connects during it changes the
	// count again, and the next request builds anew.
	const uint64_t membership = registry->GetMembershipChanges();
	// The count catches joins and leaves within the second, and the age catches changes that leave
	// it alone, such as pings. m_playersKept forces the first build even if the count still equals
	// the member's initial value.
	if (!m_playersKept || membership != m_playersMembership || now - m_playersBuilt >= kPlayersLifetime)
	{
		m_playersJson = BuildPlayersJson(false);
		m_playersBuilt = now;
		m_playersMembership = membership;
		m_playersKept = true;
	}
	return m_playersJson;
}

std::string InfoHttpHandlerComponent::GetPlayersJsonWithIdentifiers()
{
	// Goes around the kept text on purpose: storing this result in m_playersJson would give the
	// identifiers to ordinary requests and to the heartbeat's document.
	return BuildPlayersJson(true);
}

std::string InfoHttpHandlerComponent::BuildPlayersJson(bool withIdentifiers)
{
	nlohmann::json players = nlohmann::json::array();
	m_instance->GetComponent<ClientRegistry>()->ForAllClients([&players, withIdentifiers](const ClientRef& client) {
		// Clients that are registered but have not finished connecting are left out.
		if (client->HasConnected())
		{
			nlohmann::json player = {{"id", client->GetNetId()}, {"name", client->GetName()}, {"ping", client->GetPing()}};
			if (withIdentifiers)
			{
				player["identifiers"] = client->GetIdentifiers();
			}
			players.push_back(std::move(player));
		}
	});
	return Dump(players);
}

std::string InfoHttpHandlerComponent::GetCachedPlayersJson()
{
	// Never builds: the result is the text of the last GetPlayersJson call, however old, or empty
	// if there was none. The lock covers the copy, since another thread may be replacing the text.
	std::lock_guard lock(m_mutex);
	return m_playersJson;
}
}
