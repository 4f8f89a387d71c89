#pragma once

// ky::Webstore: the server's side of a webstore, which sells goods for the
// server and queues console commands for each sale ("give the buyer a
// car"). The server fetches the queue, runs what is due with the rights of
// the principal `system.webstore` and tells the store what ran; the
// exchange is docs/webstore.md.
//
// `sv_webstoreUrl` and `sv_webstoreSecret` both set turn it on, at the end
// of the configuration and whenever either changes (the frame looks at
// them). One request is under way at a time: a round reports what ran and
// not yet accepted (DELETE), then fetches the queue (GET); what ran in a
// frame is also reported at once. A command is recorded as run in the
// key-value store before it runs (RanCommands), so it never runs twice;
// without that store open, the webstore stays off.
//
// Threads: svMain owns everything here: the frame's tick, and the join
// events, the console commands and the store's answers, each posted to
// svMain (an answer is dropped when the settings changed meanwhile). The
// quit only raises a flag that stops it all.

#include "webstore/CommandSchedule.h"
#include "webstore/RanCommands.h"
#include "webstore/StoreExchange.h"
#include "webstore/StoreHealth.h"

#include "core/ClientRef.h"

#include "console/ConVar.h"
#include "console/ConsoleCommand.h"
#include "fwRefCountable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace console
{
class Context;
}

namespace ky
{
class ClientRegistry;
class GameServer;
class ServerInstanceBase;

class Webstore : public std::enable_shared_from_this<Webstore>
{
public:
	// While the instance is created: the settings, the console commands,
	// the grant of `command` to `system.webstore`, and the hooks.
	static std::shared_ptr<Webstore> Attach(ServerInstanceBase* instance);

	explicit Webstore(ServerInstanceBase* instance);

private:
	struct Settings
	{
		std::string url;
		std::string secret;

		bool operator==(const Settings&) const = default;
	};

	struct Fetched
	{
		// Since the settings last changed.
		uint64_t count = 0;
		int64_t at = 0;
		std::string outcome;
	};

	void Tick();
	void ApplySettings(Settings settings);
	// Why the webstore stays off with these settings; nothing when it may
	// go on. Printed as an error when `loud`.
	std::optional<std::string> OffReason(const Settings& settings, bool* loud);

	void RunDue(int64_t now);
	bool RecordRun(const std::vector<int64_t>& ids, std::string* error);
	void Run(int64_t id, const std::string& text);
	// Who is on the server now; used within the call that asks for it.
	PlayerLookup JoinedPlayers();

	void StartRound();
	void SendFetch();
	void SendReport(bool thenFetch);
	void Send(const char* method, const std::string& body, std::function<void(Webstore&, StoreAnswer)> then);
	void OnQueue(StoreAnswer answer, uint64_t fetch);
	void OnReport(StoreAnswer answer, const std::vector<int64_t>& ids, bool thenFetch);
	// What the health makes of a verdict: the next fetch's time, and the
	// fault printed when it is new (or, once accepted, that it ended).
	void Heed(const StoreVerdict& verdict, int64_t acceptedDelayMs, int64_t now);
	// The fault a verdict tells, or (for an accepted one) that it ended.
	void PrintFault(const StoreVerdict& verdict);
	std::string QueueUrl() const;

	void Check();
	void PrintStatus();
	void OnMain(std::function<void()> work);

	GameServer* m_server;
	fwRefContainer<ClientRegistry> m_clients;
	fwRefContainer<console::Context> m_context;

	ConVar<std::string> m_url;
	ConVar<std::string> m_secret;
	std::unique_ptr<ConsoleCommand> m_checkCommand;
	std::unique_ptr<ConsoleCommand> m_statusCommand;

	std::atomic<bool> m_configured{false};
	std::atomic<bool> m_stopped{false};
	// The players who joined, as the join event told; those that have left
	// go at the next look.
	std::vector<ClientWeakRef> m_joined;
	bool m_playersJoined = false;

	// The settings as last seen, and as used (the address without a
	// trailing '/').
	Settings m_seen;
	Settings m_settings;
	bool m_on = false;
	std::string m_offReason = "the configuration has not run yet";
	// Counts the changes of settings; answers of an older one are dropped.
	uint64_t m_generation = 0;

	std::shared_ptr<HttpRequestHandle> m_inFlight;
	int64_t m_nextFetchAt = 0;
	uint64_t m_fetchesSent = 0;
	bool m_reportSoon = false;
	Fetched m_lastFetch;

	bool m_ranLoaded = false;
	RanCommands m_ran;
	CommandSchedule m_schedule;
	// Refused this run (a placeholder's value); the store still lists them.
	std::set<int64_t> m_refused;
	StoreHealth m_health;
};
}
