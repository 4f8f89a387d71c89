#include "webstore/Webstore.h"

#include "webstore/CommandText.h"
#include "webstore/QueueAnswer.h"

#include "clients/ClientRegistry.h"
#include "core/CallbackList.h"
#include "core/GameServer.h"
#include "core/ServerPerfComponent.h"
#include "scripting/KvpService.h"
#include "ServerClock.h"
#include "ServerInstanceBase.h"

#include "HttpClient.h"
#include "InitFunction.h"
#include "console/Console.h"
#include "console/ConsoleContext.h"
#include "console/IgnoreCase.h"
#include "se/Security.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace ky
{
namespace
{
constexpr const char* kChannel = "webstore";
constexpr const char* kPrincipal = "system.webstore";
// The quit stops the webstore before the key-value store closes.
constexpr int kStopOrder = -100;
constexpr size_t kListedIds = 20;
// A store that lists thousands of due commands at once spreads them over
// frames rather than stalling one.
constexpr size_t kMostRunsPerFrame = 50;

// The records' times, which outlive the process.
int64_t WallNow()
{
	using namespace std::chrono;
	return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The lines of a command's text, each printed with the id so that a log
// reader finds every one; a text of line breaks alone is one empty line.
std::vector<std::string_view> PrintedLines(std::string_view text)
{
	std::vector<std::string_view> lines;
	while (!text.empty())
	{
		size_t end = std::min(text.find_first_of("\r\n"), text.size());
		if (end > 0)
		{
			lines.push_back(text.substr(0, end));
		}
		text.remove_prefix(std::min(end + 1, text.size()));
	}
	if (lines.empty())
	{
		lines.emplace_back();
	}
	return lines;
}

std::string LowerAscii(std::string text)
{
	std::ranges::transform(text, text.begin(), [](char c) { return ToLowerAscii(c); });
	return text;
}

// Runs the call on the server's key-value store; false when it is not open.
bool WithKvpStore(const std::function<void(KvpStore&)>& call)
{
	KvpService* kvp = GetServerKvpService();
	return kvp && kvp->WithStore(call);
}

// "none", or the count and the first ids.
std::string DescribeIds(const std::vector<int64_t>& ids)
{
	if (ids.empty())
	{
		return "none";
	}
	std::vector<int64_t> shown(ids.begin(), ids.begin() + std::min(ids.size(), kListedIds));
	return fmt::format("{} ({}{})", ids.size(), fmt::join(shown, ", "), ids.size() > shown.size() ? ", ..." : "");
}

// Process-wide, never destroyed: answers may still come in while the
// process ends.
std::shared_ptr<Webstore>& Current()
{
	static auto* webstore = new std::shared_ptr<Webstore>;
	return *webstore;
}

InitFunction g_webstore([] {
	ServerInstanceBase::OnServerCreate.Connect(
	    [](ServerInstanceBase* instance) { Current() = Webstore::Attach(instance); }, 70);
});
}

std::shared_ptr<Webstore> Webstore::Attach(ServerInstanceBase* instance)
{
	auto webstore = std::make_shared<Webstore>(instance);
	std::weak_ptr<Webstore> weak = webstore;
	// As the console holds `command`; an operator narrows it with add_ace.
	se::GrantOnce(seGetCurrentContext(), se::Principal{kPrincipal}, se::Object{"command"});

	webstore->m_checkCommand = std::make_unique<ConsoleCommand>(webstore->m_context.GetRef(), "webstore_check", [weak] {
		if (auto self = weak.lock())
		{
			self->OnMain([self] { self->Check(); });
		}
	});
	webstore->m_statusCommand =
	    std::make_unique<ConsoleCommand>(webstore->m_context.GetRef(), "webstore_status", [weak] {
		    if (auto self = weak.lock())
		    {
			    self->OnMain([self] { self->PrintStatus(); });
		    }
	    });

	instance->OnConfigurationDone.Connect([weak] {
		if (auto self = weak.lock())
		{
			self->m_configured = true;
		}
	});
	instance->OnQuitRequested.Connect(
	    [weak](const std::string&) {
		    if (auto self = weak.lock())
		    {
			    self->m_stopped = true;
		    }
		    return true;
	    },
	    kStopOrder);
	webstore->m_server->OnTick.Connect([weak] {
		if (auto self = weak.lock())
		{
			self->Tick();
		}
	});
	instance->GetComponent<ServerPerfComponent>()->AddLabelledCounter(
	    "quovan_webstore_fetches_total", "Fetches of the webstore's queue, by how the store answered", "outcome",
	    {std::begin(kStoreOutcomeNames), std::end(kStoreOutcomeNames)}, [weak](size_t outcome) {
		    auto self = weak.lock();
		    return self ? self->Fetches(static_cast<StoreOutcome>(outcome)) : 0;
	    });
	webstore->m_clients->OnClientJoined.Connect([weak](const ClientRef& client) {
		if (auto self = weak.lock())
		{
			self->OnMain([self, joined = ClientWeakRef(client)] {
				self->m_joined.push_back(joined);
				self->m_playersJoined = true;
			});
		}
	});
	return webstore;
}

Webstore::Webstore(ServerInstanceBase* instance)
    : m_server(instance->GetComponent<GameServer>().GetRef()),
      m_clients(instance->GetComponent<ClientRegistry>()),
      m_context(instance->GetComponent<console::Context>()),
      m_url(m_context.GetRef(), "sv_webstoreUrl", ConVar_None, ""),
      m_secret(m_context.GetRef(), "sv_webstoreSecret", ConVar_None, ""),
      m_caFile(m_context.GetRef(), "sv_webstoreCaFile", ConVar_None, "")
{
}

void Webstore::OnMain(std::function<void()> work)
{
	m_server->GetCallbackList(LoopId::Main).Add(std::move(work));
}

void Webstore::Tick()
{
	if (!m_configured || m_stopped)
	{
		return;
	}
	if (Settings settings{m_url.GetValue(), m_secret.GetValue(), m_caFile.GetValue()};
	    settings != m_seen || m_generation == 0)
	{
		m_seen = settings;
		ApplySettings(std::move(settings));
	}
	if (!m_on)
	{
		return;
	}
	int64_t now = msec().count();
	if (m_playersJoined)
	{
		m_playersJoined = false;
		m_schedule.MatchPlayers(now, JoinedPlayers());
		KeepDueTimes(now);
	}
	RunDue(now);
	if (m_inFlight)
	{
		return;
	}
	if (now >= m_nextFetchAt)
	{
		StartRound();
	}
	else if (m_reportSoon)
	{
		SendReport(false);
	}
}

std::optional<std::string> Webstore::OffReason(const Settings& settings, bool* loud)
{
	*loud = false;
	if (settings.url.empty())
	{
		return "sv_webstoreUrl is empty";
	}
	if (settings.secret.empty())
	{
		return "sv_webstoreSecret is empty";
	}
	*loud = true;
	if (auto fault = AddressFault(settings))
	{
		return fault;
	}
	return LoadRecords(settings.url);
}

std::optional<std::string> Webstore::LoadRecords(const std::string& address)
{
	if (m_records.Address() == address)
	{
		return std::nullopt;
	}
	std::expected<CommandRecords::Loaded, std::string> loaded;
	if (!WithKvpStore([&](KvpStore& store) { loaded = m_records.Load(store, address, WallNow()); }))
	{
		return "the key-value store, which keeps the commands that ran, is not open";
	}
	if (!loaded)
	{
		return "the key-value store could not load the records of the commands that ran (" + loaded.error() + ")";
	}
	if (loaded->adopted > 0)
	{
		console::Printf(kChannel,
		                "%d records of webstore commands that ran, kept by an earlier version without their "
		                "store's address, are now the records of %s.\n",
		                loaded->adopted, address);
	}
	if (loaded->unreadable > 0)
	{
		console::PrintWarning(kChannel,
		                      "%d records of webstore commands could not be read: their commands are taken as run "
		                      "and reported, and do not run again.\n",
		                      loaded->unreadable);
	}
	return std::nullopt;
}

bool Webstore::WriteRecords(const std::function<bool(KvpStore&, std::string*)>& write, std::string* error)
{
	bool written = false;
	if (!WithKvpStore([&](KvpStore& store) { written = write(store, error); }))
	{
		*error = "it is not open";
	}
	return written;
}

void Webstore::KeepDueTimes(int64_t now)
{
	int64_t wall = WallNow();
	std::vector<std::pair<int64_t, int64_t>> due;
	for (auto [id, at] : m_schedule.DueTimes())
	{
		if (at - now >= CommandRecords::kShortestKeptDelayMs)
		{
			due.emplace_back(id, wall + (at - now));
		}
	}
	std::string error;
	if (!due.empty() &&
	    !WriteRecords([&](KvpStore& store, std::string* e) { return m_records.KeepDue(store, due, e); }, &error))
	{
		console::PrintWarning(kChannel,
		                      "The key-value store could not keep when webstore commands %s fall due (%s): a "
		                      "restart before they run starts their delays over.\n",
		                      DescribeIds(m_schedule.DueIds()), error);
	}
}

void Webstore::ApplySettings(Settings settings)
{
	if (m_inFlight)
	{
		m_inFlight->Cancel();
		m_inFlight.reset();
	}
	++m_generation;
	m_schedule.Clear();
	m_refused.clear();
	m_warnedDuplicates.clear();
	m_health.Reset();
	m_lastFetch = {};
	m_reportSoon = false;
	m_nextFetchAt = 0;

	bool wasOn = m_on;
	m_settings = std::move(settings);
	while (m_settings.url.ends_with('/'))
	{
		m_settings.url.pop_back();
	}
	bool loud = false;
	auto reason = OffReason(m_settings, &loud);
	m_on = !reason;
	if (m_on)
	{
		console::Printf(kChannel, "The webstore at %s is on.\n", m_settings.url);
		if (CrossesNetworkInClear(m_settings.url))
		{
			console::PrintWarning(kChannel,
			                      "The webstore at %s is reached over plain http: its secret and its sales cross "
			                      "the network unencrypted, for anyone on the way to read. An https:// address "
			                      "keeps them private.\n",
			                      m_settings.url);
		}
		return;
	}
	m_offReason = *reason;
	if (loud)
	{
		console::PrintError(kChannel, "The webstore stays off: %s.\n", m_offReason);
	}
	else if (wasOn)
	{
		console::Printf(kChannel, "The webstore is off: %s.\n", m_offReason);
	}
}

PlayerLookup Webstore::JoinedPlayers()
{
	// Indexed at the first question, which most frames never ask.
	using Index = std::unordered_map<std::string, uint32_t>;
	auto index = std::make_shared<std::optional<Index>>();
	return [this, index](const std::string& identifier) -> std::optional<uint32_t> {
		if (!*index)
		{
			Index& byIdentifier = index->emplace();
			std::erase_if(m_joined, [&byIdentifier](const ClientWeakRef& joined) {
				ClientRef client = joined.lock();
				if (!client || client->IsDropping())
				{
					return true;
				}
				for (const std::string& held : client->GetIdentifiers())
				{
					byIdentifier.emplace(LowerAscii(held), client->GetNetId());
				}
				return false;
			});
		}
		auto found = (*index)->find(LowerAscii(identifier));
		return found != (*index)->end() ? std::optional(found->second) : std::nullopt;
	};
}

void Webstore::RunDue(int64_t now)
{
	auto due = m_schedule.TakeDue(now, JoinedPlayers(), kMostRunsPerFrame);
	std::vector<int64_t> ids;
	std::vector<std::string> texts;
	for (auto& [command, netId] : due)
	{
		PlaceholderValues values;
		if (command.player)
		{
			values.name = command.player->name;
			values.identifier = command.player->identifier;
		}
		if (netId)
		{
			values.id = std::to_string(*netId);
		}
		auto text = FillPlaceholders(command.text, values);
		if (!text)
		{
			console::PrintError(kChannel, "Webstore command %d is not run: %s.\n", command.id, text.error());
			m_refused.insert(command.id);
			continue;
		}
		ids.push_back(command.id);
		texts.push_back(std::move(*text));
	}
	if (ids.empty())
	{
		return;
	}
	std::string error;
	int64_t wall = WallNow();
	if (!WriteRecords([&](KvpStore& store, std::string* e) { return m_records.Record(store, ids, wall, e); },
	                  &error))
	{
		console::PrintError(kChannel,
		                    "Webstore commands %s are not run: the key-value store could not record them (%s). "
		                    "They are tried again after the next fetch.\n",
		                    DescribeIds(ids), error);
		return;
	}
	for (size_t i = 0; i < ids.size(); ++i)
	{
		Run(ids[i], texts[i]);
	}
	m_reportSoon = true;
}

void Webstore::Run(int64_t id, const std::string& text)
{
	for (std::string_view line : PrintedLines(text))
	{
		console::Printf(kChannel, "Webstore command %d: %s\n", id, line);
	}
	se::ScopedPrincipalReset reset;
	se::ScopedPrincipal principal(se::Principal{kPrincipal});
	for (const std::string& command : console::SplitCommands(text))
	{
		m_context->ExecuteSingleCommand(command);
	}
}

std::string Webstore::QueueUrl() const
{
	return m_settings.url + "/queue";
}

void Webstore::StartRound()
{
	if (m_records.Unreported().empty())
	{
		SendFetch();
	}
	else
	{
		SendReport(true);
	}
}

void Webstore::SendFetch()
{
	Send("GET", {}, [](Webstore& self, StoreAnswer answer) { self.OnQueue(std::move(answer)); });
}

void Webstore::SendReport(bool thenFetch)
{
	std::vector<int64_t> ids = m_records.Unreported();
	m_reportSoon = false;
	if (ids.empty())
	{
		return;
	}
	Send("DELETE", ReportBody(ids), [ids, thenFetch](Webstore& self, StoreAnswer answer) {
		self.OnReport(std::move(answer), ids, thenFetch);
	});
}

void Webstore::Send(const char* method, const std::string& body, std::function<void(Webstore&, StoreAnswer)> then)
{
	std::weak_ptr<Webstore> weak = weak_from_this();
	uint64_t generation = m_generation;
	auto done = [weak, generation, then = std::move(then)](StoreAnswer answer) {
		auto self = weak.lock();
		if (!self)
		{
			return;
		}
		self->OnMain([weak, generation, then, answer = std::move(answer)] {
			auto self = weak.lock();
			if (!self || self->m_stopped || generation != self->m_generation)
			{
				return;
			}
			self->m_inFlight.reset();
			then(*self, answer);
		});
	};
	m_inFlight = SendToStore(*Instance<HttpClient>::Get(), method, m_settings, body, std::move(done));
}

void Webstore::OnQueue(StoreAnswer answer)
{
	int64_t now = msec().count();
	StoreVerdict verdict = JudgeAnswer(answer);
	std::optional<QueueAnswer> queue;
	if (verdict.outcome == StoreOutcome::Accepted)
	{
		std::string malformed;
		queue = ParseQueueAnswer(answer.body, &malformed);
		if (!queue)
		{
			verdict = {StoreOutcome::Refused, "it is malformed (" + malformed + ")", verdict.status};
		}
	}
	Heed(verdict, queue ? queue->nextCheckMs : 0, now);
	if (!queue)
	{
		m_lastFetch = {m_lastFetch.count + 1, now, verdict.reason};
		return;
	}
	m_lastFetch = {m_lastFetch.count + 1, now, fmt::format("accepted, {} commands listed", queue->commands.size())};

	std::set<int64_t> duplicates(queue->duplicates.begin(), queue->duplicates.end());
	std::erase_if(m_warnedDuplicates, [&duplicates](int64_t id) { return !duplicates.contains(id); });
	for (int64_t id : queue->duplicates)
	{
		if (m_warnedDuplicates.insert(id).second)
		{
			console::PrintWarning(kChannel,
			                      "The webstore lists command %d more than once: it runs once, as first listed.\n", id);
		}
	}

	std::set<int64_t> listed;
	for (const auto& command : queue->commands)
	{
		listed.insert(command.id);
	}
	std::erase_if(m_refused, [&listed](int64_t id) { return !listed.contains(id); });
	std::string error;
	int64_t wall = WallNow();
	if (!WriteRecords([&](KvpStore& store, std::string* e) { return m_records.AfterFetch(store, listed, wall, e); },
	                  &error))
	{
		console::PrintWarning(kChannel,
		                      "The key-value store could not remove webstore records the store no longer lists: "
		                      "%s\n",
		                      error);
	}
	m_schedule.Take(
	    std::move(queue->commands), now, [this](int64_t id) { return m_records.Ran(id) || m_refused.contains(id); },
	    [this, wall](int64_t id) -> std::optional<int64_t> {
		    auto at = m_records.DueAt(id);
		    return at ? std::optional(*at - wall) : std::nullopt;
	    });
	m_schedule.MatchPlayers(now, JoinedPlayers());
	KeepDueTimes(now);
}

void Webstore::OnReport(StoreAnswer answer, const std::vector<int64_t>& ids, bool thenFetch)
{
	StoreVerdict verdict = JudgeAnswer(answer);
	if (verdict.outcome == StoreOutcome::Accepted)
	{
		m_health.ReportAccepted();
		std::string error;
		if (!WriteRecords([&](KvpStore& store, std::string* e) { return m_records.MarkReported(store, ids, e); },
		                  &error))
		{
			console::PrintWarning(kChannel,
			                      "The key-value store could not mark webstore commands %s as reported (%s); "
			                      "they are reported again.\n",
			                      DescribeIds(ids), error);
		}
	}
	else if (m_health.ReportRefused(verdict.reason))
	{
		console::PrintError(kChannel,
		                    "The webstore did not accept the report of commands %s: %s. It is sent again before "
		                    "each fetch until it is accepted.\n",
		                    DescribeIds(ids), verdict.reason);
	}
	// Whatever came of the report: the records keep what ran from running
	// again, and new sales must not wait for a store's DELETE to mend.
	if (thenFetch)
	{
		SendFetch();
	}
}

void Webstore::Heed(const StoreVerdict& verdict, int64_t acceptedDelayMs, int64_t now)
{
	auto step = m_health.After(verdict.outcome, verdict.reason, acceptedDelayMs);
	m_nextFetchAt = now + step.nextFetchInMs;
	if (step.print)
	{
		PrintFault(verdict);
	}
}

void Webstore::PrintFault(const StoreVerdict& verdict)
{
	switch (verdict.outcome)
	{
		case StoreOutcome::Accepted:
			console::Printf(kChannel, "The webstore at %s answers again.\n", m_settings.url);
			break;
		case StoreOutcome::RefusedSecret:
			console::PrintError(kChannel,
			                    "The webstore at %s refused this server's secret (HTTP %d): check sv_webstoreSecret. "
			                    "It is asked again every 10 minutes.\n",
			                    m_settings.url, verdict.status);
			break;
		case StoreOutcome::Unreachable:
			console::PrintWarning(kChannel,
			                      "The webstore at %s cannot be reached: %s. It is asked again in 60 seconds, then "
			                      "less and less often, up to every 10 minutes.\n",
			                      m_settings.url, verdict.reason);
			break;
		case StoreOutcome::Refused:
			console::PrintError(kChannel, "The webstore's answer to GET %s is refused: %s. Nothing of it runs.\n",
			                    QueueUrl(), verdict.reason);
			break;
	}
}

void Webstore::Check()
{
	if (!m_on)
	{
		console::Printf(kChannel, "The webstore is off: %s.\n", m_offReason);
		return;
	}
	// A report under way alone is followed by the fetch; a fetch under way
	// is the one asked for.
	m_nextFetchAt = 0;
	if (m_inFlight)
	{
		console::Printf(kChannel, "A request to the webstore is under way; the queue is fetched once it has ended.\n");
		return;
	}
	console::Printf(kChannel, "Fetching the webstore's queue now.\n");
}

void Webstore::PrintStatus()
{
	if (!m_on)
	{
		console::Printf(kChannel, "The webstore is off: %s.\n", m_offReason);
		return;
	}
	int64_t now = msec().count();
	console::Printf(kChannel, "The webstore at %s is on.\n", m_settings.url);
	if (m_lastFetch.count > 0)
	{
		console::Printf(kChannel, "Fetches since it went on: %d; the last ended %d seconds ago: %s.\n",
		                m_lastFetch.count, (now - m_lastFetch.at) / 1000, m_lastFetch.outcome);
	}
	else
	{
		console::Printf(kChannel, "Fetches since it went on: none yet.\n");
	}
	if (m_inFlight)
	{
		console::Printf(kChannel, "Next fetch: a request is under way.\n");
	}
	else
	{
		console::Printf(kChannel, "Next fetch: in %d seconds.\n", std::max<int64_t>(0, m_nextFetchAt - now) / 1000);
	}
	console::Printf(kChannel, "Commands due to run: %s.\n", DescribeIds(m_schedule.DueIds()));
	auto times = m_schedule.DueTimes();
	if (auto next = std::ranges::min_element(times, {}, [](const auto& time) { return time.second; });
	    next != times.end())
	{
		console::Printf(kChannel, "The next falls due in %d seconds: command %d.\n",
		                std::max<int64_t>(0, next->second - now) / 1000, next->first);
	}
	console::Printf(kChannel, "Commands waiting for their player: %s.\n", DescribeIds(m_schedule.WaitingIds()));
	console::Printf(kChannel, "Reports not yet accepted: %s.\n", DescribeIds(m_records.Unreported()));
}
}
