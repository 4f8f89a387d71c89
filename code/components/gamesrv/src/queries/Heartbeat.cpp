// The heartbeat's rounds, its listing document and the master resolver.

#include "queries/Heartbeat.h"

#include "core/GameServer.h"
#include "queries/InfoHttpHandlerComponent.h"
#include "TcpListenManager.h"

#include "HttpClient.h"
#include "ServerClock.h"
#include "Utils.h"
#include "console/Console.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace ky
{
namespace
{
constexpr int64_t kRoundMs = 180000;
constexpr int kStopOrder = 100;
constexpr int64_t kSoonMs = 15000;
constexpr int32_t kOldStyleMasterPort = 30110;
constexpr const char* kMasterSettings[] = {"sv_master1", "sv_master2", "sv_master3"};

bool IsHttpMaster(const std::string& master)
{
	return master.starts_with("https://") || master.starts_with("http://");
}

// Process-wide: the first successful answer after start is not examined.
std::atomic<bool> g_firstAnswer{true};

void OnListingAnswer(bool ok, const char* data, size_t length)
{
	if (!ok)
	{
		console::DPrintf("gamesrv", "error submitting to ingress: %s\n", std::string(data, length));
		return;
	}
	// The exchange lets exactly one answer take this branch, even if two complete together. Failed
	// posts have returned above and do not use it up.
	if (g_firstAnswer.exchange(false))
	{
		return;
	}
	// With exceptions turned off, malformed text yields a discarded value, which fails the
	// is_object() test below instead of throwing.
	auto answer = nlohmann::json::parse(data, data + length, nullptr, false);
	if (!answer.is_object() || !answer.contains("lastError") || !answer["lastError"].is_string())
	{
		return;
	}
	std::string error = answer["lastError"].get<std::string>();
	// Keeps the print to one line: "bad key\r\nretry later" becomes "bad key". Without a line
	// break the search gives npos and the whole text stays.
	error = error.substr(0, error.find_first_of("\r\n"));
	console::Printf("gamesrv", "^1Server list query returned an error: %s^7\n", error);
}

const GameServerPartRegistration g_heartbeat(GameServerPartOrder::Queries, [](GameServer& server) {
	server.SetHeartbeat(std::make_unique<Heartbeat>(server));
});
}

Heartbeat::Heartbeat(GameServer& server) : m_server(server)
{
	ServerInstanceBase* instance = server.GetInstance();
	// The command sends nothing itself; a time of 0 makes the next RunDue find the round due.
	m_command = std::make_unique<ConsoleCommand>(instance->GetComponent<console::Context>().GetRef(), "heartbeat",
	                                             [this] { m_nextTime = 0; });
	instance->OnConfigurationDone.Connect([this] { StartResolver(); }, 0);
	// After the players have been told the server goes.
	instance->OnQuitRequested.Connect(
	    [this](const std::string&) {
		    StopResolver();
		    return true;
	    },
	    kStopOrder);
}

Heartbeat::~Heartbeat()
{
	// The thread uses this object's members and has to be joined before they go. If the quit event
	// has already stopped it, this call finds nothing to join.
	StopResolver();
}

// Only ever moves the round forward. At 100000 a round due at 250000 moves to 115000, while one
// due at 110000, or at 0, stays. A failed exchange reloads `next`, so a time set meanwhile by
// another thread is compared again.
int64_t Heartbeat::ScheduleSoon()
{
	int64_t soon = msec().count() + kSoonMs;
	int64_t next = m_nextTime.load();
	while (soon < next && !m_nextTime.compare_exchange_weak(next, soon))
	{
	}
	// After a successful exchange `next` still holds the old, later time, so the minimum is the
	// time now in force in both cases.
	return std::min(soon, next);
}

void Heartbeat::RunDue()
{
	if (msec().count() < m_nextTime.load())
	{
		return;
	}
	// Read once, so a script changing the flag during the round cannot affect part of it.
	const bool flaggedPrivate = m_flaggedPrivate;
	// Private until a setting names the default listing address, and always
	// while a script has flagged the server private.
	bool isPrivate = true;
	for (const char* setting : kMasterSettings)
	{
		std::string master = m_server.GetVariable(setting);
		if (master.empty())
		{
			continue;
		}
		if (!IsHttpMaster(master))
		{
			std::optional<net::PeerAddress> address;
			{
				// Held only to copy the address out; the datagram is sent after the lock is
				// released. A master the resolver has not cached yet is skipped until a later
				// round.
				std::lock_guard lock(m_cacheMutex);
				if (auto cached = m_cache.find(master); cached != m_cache.end())
				{
					address = cached->second;
				}
			}
			if (!address)
			{
				continue;
			}
			m_server.SendOutOfBand(*address, "heartbeat DarkPlaces\n");
			console::DPrintf("ostra:server:impl", "Sending (old style) heartbeat to %s\n", master);
		}
		else if (master == kDefaultListingAddress)
		{
			// Naming the built-in address only settles the flag; its document is posted after the
			// loop, so naming it twice does not post it twice.
			isPrivate = flaggedPrivate;
		}
		else
		{
			SendListing(master, isPrivate);
		}
	}
	SendListing(std::string(kDefaultListingAddress), isPrivate);
	m_nextTime = msec().count() + kRoundMs;
}

void Heartbeat::SendListing(const std::string& url, bool isPrivate)
{
	ServerInstanceBase* instance = m_server.GetInstance();
	auto variables = instance->GetComponent<console::Context>()->GetVariableManager();
	auto sessionId = variables->FindEntryRaw("sv_sessionId");
	auto secret = variables->FindEntryRaw("sv_secret");
	if (!sessionId || !secret || sessionId->GetValueString().empty() || secret->GetValueString().empty())
	{
		return;
	}
	console::DPrintf("gamesrv", "Sending heartbeat to %s\n", url);

	auto documents = instance->GetComponent<InfoHttpHandlerComponent>();
	// The kept player text is empty until it has first been built. Empty text parses to a
	// discarded value, and the document then carries an empty array.
	auto players = nlohmann::json::parse(documents->GetCachedPlayersJson(), nullptr, false);
	nlohmann::json document = {
		{"fallbackData",
		 {{"dynamic", nlohmann::json::parse(documents->GetDynamicJson())},
		  {"info", nlohmann::json::parse(documents->GetInfoJson())},
		  {"players", players.is_discarded() ? nlohmann::json::array() : players}}},
		{"forceIndirectListing", m_server.GetVariable("sv_forceIndirectListing") == "true"},
		{"ipOverride", m_server.GetVariable("sv_listingIpOverride")},
		{"port", instance->GetComponent<TcpListenManager>()->GetPrimaryPort()},
		{"private", isPrivate},
		{"session_id", sessionId->GetValueString()},
	};
	if (std::string host = m_server.GetVariable("sv_listingHostOverride"); !host.empty())
	{
		document["hostOverride"] = host;
	}
	if (url.starts_with("https://"))
	{
		document["secret"] = secret->GetValueString();
	}

	HttpRequestOptions options;
	options.requestHeaders["Content-Type"] = "application/json; charset=utf-8";
	options.forceIpv4 = true;
	options.keepErrorBody = true;
	// The replace handler substitutes invalid UTF-8 in settings or names, where the default
	// handler would throw.
	Instance<HttpClient>::Get()->DoPostRequest(
	    url, document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), options, &OnListingAnswer);
}

void Heartbeat::StartResolver()
{
	std::lock_guard lock(m_stopMutex);
	// Stopping is final: m_stopping is never cleared, so a late start does nothing. The joinable
	// test matters because assigning over a running std::thread terminates the process.
	if (m_stopping || m_resolver.joinable())
	{
		return;
	}
	m_resolver = std::thread([this] {
		SetThreadName(-1, "svHeartbeat");
		RunResolver();
	});
}

void Heartbeat::StopResolver()
{
	std::thread resolver;
	{
		std::lock_guard lock(m_stopMutex);
		m_stopping = true;
		// Moved out under the lock but joined after it is released: the resolver needs m_stopMutex
		// to leave its wait, so joining with it held would deadlock.
		resolver = std::move(m_resolver);
	}
	m_stopSignal.notify_all();
	if (resolver.joinable())
	{
		resolver.join();
	}
}

void Heartbeat::RunResolver()
{
	for (;;)
	{
		// Taken before the lookups, so passes start about 60 seconds apart: if they take 10
		// seconds, the wait is 50.
		auto wake = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		for (const char* setting : kMasterSettings)
		{
			std::string master = m_server.GetVariable(setting);
			if (master.empty() || IsHttpMaster(master))
			{
				continue;
			}
			// Looked up before m_cacheMutex is taken, so a slow lookup does not hold up the round.
			// When it fails, an address cached earlier stays in use.
			auto address = net::PeerAddress::FromString(master, kOldStyleMasterPort);
			if (!address)
			{
				continue;
			}
			std::unique_lock lock(m_cacheMutex);
			auto cached = m_cache.find(master);
			// The lengths are compared first so that memcmp stays within both addresses. An
			// unchanged address is neither stored nor printed again.
			if (cached != m_cache.end() &&
			    cached->second.GetSocketAddressLength() == address->GetSocketAddressLength() &&
			    std::memcmp(cached->second.GetSocketAddress(), address->GetSocketAddress(),
			                address->GetSocketAddressLength()) == 0)
			{
				continue;
			}
			m_cache.insert_or_assign(master, *address);
			lock.unlock();
			console::Printf("gamesrv", "Resolved %s to %s\n", master, address->ToString());
		}
		std::unique_lock lock(m_stopMutex);
		// The predicate is tested before sleeping, so a stop signalled during the lookups is not
		// missed.
		if (m_stopSignal.wait_until(lock, wake, [this] { return m_stopping; }))
		{
			return;
		}
	}
}
}
