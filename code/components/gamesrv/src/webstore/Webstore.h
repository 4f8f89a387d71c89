#pragma once

// ky::Webstore: the server's side of a webstore, which sells goods for the
// server and queues console commands for each sale ("give the buyer a
// car"). The server fetches the queue, runs what is due with the rights of
// the principal `system.webstore` and tells the store what ran; the
// exchange is docs/webstore.md.
//
// `sv_webstoreUrl` and `sv_webstoreSecret` both set turn it on, at the end
// of the configuration and whenever either (or `sv_webstoreCaFile`)
// changes (the frame looks at them); an address or authority file it
// cannot use keeps it off, with the reason. One request is under way at a
// time: a round reports what ran and is not accepted yet (DELETE), then
// fetches the queue (GET) whatever came of the report; what ran in a frame
// is also reported at once. A command is recorded as run in the key-value
// store before it runs, under the store's address, and a delayed one's due
// time before it falls due (CommandRecords), so none runs twice and no
// delay starts over; without that store open, the webstore stays off.
//
// Threads: svMain owns everything here: the frame's tick, and the join
// events, the console commands and the store's answers, each posted to
// svMain (an answer is dropped when the settings changed meanwhile). The
// quit only raises a flag that stops it all.

#include "webstore/CommandRecords.h"
#include "webstore/CommandSchedule.h"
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

	// The fetches that ended with the outcome since the process started;
	// any thread may ask.
	uint64_t Fetches(StoreOutcome outcome) const { return m_health.Fetches(outcome); }

private:
	// The address as used has no trailing '/'.
	using Settings = StoreAddress;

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
	// Loads the records of the address unless they are loaded; why not,
	// when they cannot be.
	std::optional<std::string> LoadRecords(const std::string& address);
	// Runs a write of the records on the key-value store; false, with the
	// reason, when it fails or the store is not open.
	bool WriteRecords(const std::function<bool(KvpStore&, std::string*)>& write, std::string* error);
	// Records the due times of the commands waiting out a delay.
	void KeepDueTimes(int64_t now);

	void RunDue(int64_t now);
	void Run(int64_t id, const std::string& text);
	// Who is on the server now; used within the call that asks for it.
	PlayerLookup JoinedPlayers();

	void StartRound();
	void SendFetch();
	void SendReport(bool thenFetch);
	void Send(const char* method, const std::string& body, std::function<void(Webstore&, StoreAnswer)> then);
	void OnQueue(StoreAnswer answer);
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
	ConVar<std::string> m_caFile;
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
	bool m_reportSoon = false;
	Fetched m_lastFetch;

	CommandRecords m_records;
	CommandSchedule m_schedule;
	// Refused this run (a placeholder's value); the store still lists them.
	std::set<int64_t> m_refused;
	// Listed twice in an answer and warned of; those the last answer no
	// longer lists twice go.
	std::set<int64_t> m_warnedDuplicates;
	StoreHealth m_health;
};
}
