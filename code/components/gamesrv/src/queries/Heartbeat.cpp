// The server-list heartbeat. Every three minutes, and soon after players
// join or leave, the frame announces the server to each master in
// `sv_master1`..`sv_master3`: an http(s) master gets a JSON document
// describing the server, an old-style master ("host[:port]") a one-line
// datagram. The built-in listing address gets one document per round,
// public only when a master setting names it.
//
// Nothing leaves the machine for the listing while `sv_sessionId` or
// `sv_secret` is unset. `sv_secret` is also the key of the connection
// tickets, so it only goes to https:// masters.
//
// Threads: the round runs on svMain in the frame; the master resolver on a
// detached thread of its own for the process's life; POST completions on
// the HTTP client's loop, where they only print.

#include "GameServer.h"

#include "InfoHttpHandlerComponent.h"
#include "TcpListenManager.h"

#include "HttpClient.h"
#include "ServerClock.h"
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
	if (g_firstAnswer.exchange(false))
	{
		return;
	}
	auto answer = nlohmann::json::parse(data, data + length, nullptr, false);
	if (!answer.is_object() || !answer.contains("lastError") || !answer["lastError"].is_string())
	{
		return;
	}
	std::string error = answer["lastError"].get<std::string>();
	error = error.substr(0, error.find_first_of("\r\n"));
	console::Printf("gamesrv", "^1Server list query returned an error: %s^7\n", error);
}
}

int64_t GameServer::ScheduleHeartbeatSoon()
{
	int64_t soon = msec().count() + kSoonMs;
	int64_t next = m_nextHeartbeatTime.load();
	while (soon < next && !m_nextHeartbeatTime.compare_exchange_weak(next, soon))
	{
	}
	return std::min(soon, next);
}

void GameServer::CreateHeartbeatCommand(console::Context* context)
{
	m_heartbeatCommand = std::make_unique<ConsoleCommand>(context, "heartbeat", [this] { m_nextHeartbeatTime = 0; });
}

void GameServer::RunHeartbeat()
{
	if (msec().count() < m_nextHeartbeatTime.load())
	{
		return;
	}
	bool isPrivate = true;
	for (const char* setting : kMasterSettings)
	{
		std::string master = GetVariable(setting);
		if (master.empty())
		{
			continue;
		}
		if (!IsHttpMaster(master))
		{
			std::optional<net::PeerAddress> address;
			{
				std::lock_guard lock(m_masterCacheMutex);
				if (auto cached = m_masterCache.find(master); cached != m_masterCache.end())
				{
					address = cached->second;
				}
			}
			if (!address)
			{
				continue;
			}
			SendOutOfBand(*address, "heartbeat DarkPlaces\n");
			console::DPrintf("ostra:server:impl", "Sending (old style) heartbeat to %s\n", master);
		}
		else if (master == kDefaultListingAddress)
		{
			isPrivate = false;
		}
		else
		{
			SendListingHeartbeat(master, isPrivate);
		}
	}
	SendListingHeartbeat(std::string(kDefaultListingAddress), isPrivate);
	m_nextHeartbeatTime = msec().count() + kRoundMs;
}

void GameServer::SendListingHeartbeat(const std::string& url, bool isPrivate)
{
	auto variables = m_instance->GetComponent<console::Context>()->GetVariableManager();
	auto sessionId = variables->FindEntryRaw("sv_sessionId");
	auto secret = variables->FindEntryRaw("sv_secret");
	if (!sessionId || !secret || sessionId->GetValueString().empty() || secret->GetValueString().empty())
	{
		return;
	}
	console::DPrintf("gamesrv", "Sending heartbeat to %s\n", url);

	auto documents = m_instance->GetComponent<InfoHttpHandlerComponent>();
	auto players = nlohmann::json::parse(documents->GetCachedPlayersJson(), nullptr, false);
	nlohmann::json document = {
		{"fallbackData",
		 {{"dynamic", nlohmann::json::parse(documents->GetDynamicJson())},
		  {"info", nlohmann::json::parse(documents->GetInfoJson())},
		  {"players", players.is_discarded() ? nlohmann::json::array() : players}}},
		{"forceIndirectListing", GetVariable("sv_forceIndirectListing") == "true"},
		{"ipOverride", GetVariable("sv_listingIpOverride")},
		{"port", m_instance->GetComponent<TcpListenManager>()->GetPrimaryPort()},
		{"private", isPrivate},
		{"session_id", sessionId->GetValueString()},
	};
	if (std::string host = GetVariable("sv_listingHostOverride"); !host.empty())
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
	Instance<HttpClient>::Get()->DoPostRequest(
	    url, document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), options, &OnListingAnswer);
}

void GameServer::StartMasterResolver()
{
	std::thread([this] {
		for (;;)
		{
			auto wake = std::chrono::steady_clock::now() + std::chrono::seconds(60);
			for (const char* setting : kMasterSettings)
			{
				std::string master = GetVariable(setting);
				if (master.empty() || IsHttpMaster(master))
				{
					continue;
				}
				auto address = net::PeerAddress::FromString(master, kOldStyleMasterPort);
				if (!address)
				{
					continue;
				}
				std::unique_lock lock(m_masterCacheMutex);
				auto cached = m_masterCache.find(master);
				if (cached != m_masterCache.end() &&
				    cached->second.GetSocketAddressLength() == address->GetSocketAddressLength() &&
				    std::memcmp(cached->second.GetSocketAddress(), address->GetSocketAddress(),
				                address->GetSocketAddressLength()) == 0)
				{
					continue;
				}
				m_masterCache.insert_or_assign(master, *address);
				lock.unlock();
				console::Printf("gamesrv", "Resolved %s to %s\n", master, address->ToString());
			}
			std::this_thread::sleep_until(wake);
		}
	}).detach();
}
}
