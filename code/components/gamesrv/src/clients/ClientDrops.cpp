// How a client leaves: the drop request, the drop task on svMain and the
// frame's pass that finds dead clients.

#include "ClientRegistry.h"
#include "DropReasons.h"
#include "FrameRefresh.h"
#include "GameModeFlags.h"
#include "GameServer.h"
#include "NativeHash.h"
#include "PackedArguments.h"
#include "ServerEventComponent.h"
#include "ServerGameStatePublic.h"
#include "ManagedThread.h"
#include "ServerClock.h"
#include "TimeoutReason.h"

#include "ResourceEventComponent.h"
#include "ResourceManager.h"

#include <fmt/printf.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace ky
{
namespace
{
constexpr uint32_t kHostMessage = HashNativeBytes("msgIHost", true);
constexpr uint32_t kFrameMessage = HashNativeBytes("msgFrame", true);

// A loop that does not answer within this is hung: the quit goes on
// without it rather than keeping the process from ending.
constexpr auto kQuitLoopWait = std::chrono::seconds(3);

// Runs the function on the loop's thread (at once when already there) and
// waits for it, at most kQuitLoopWait.
void RunOnLoopAndWait(CallbackList& loop, std::function<void()> function)
{
	if (loop.IsOwnerThread())
	{
		function();
		return;
	}
	auto done = std::make_shared<std::promise<void>>();
	auto ran = done->get_future();
	loop.Add([function = std::move(function), done] {
		function();
		done->set_value();
	});
	ran.wait_for(kQuitLoopWait);
}
}

void GameServer::DropClientWithReason(const ClientRef& client, const std::string& resource, int code,
                                      const std::string& reason)
{
	std::string text = reason.empty() ? std::string("Dropped.") : reason;
	if (!client->MarkDropping())
	{
		return;
	}
	ScheduleHeartbeatSoon();
	GetCallbackList(LoopId::Main).Add([this, client, resource, code, text] { RunDropTask(client, resource, code, text); },
	                                  true);
}

void GameServer::KickClient(const ClientRef& client, const std::string& resource, const std::string& reason)
{
	DropClientWithReason(client, resource, static_cast<int>(DropReason::Resource), reason);
}

void GameServer::DropClientsForQuit(const std::string& reason)
{
	const DropReasonRow& row = DropReasonOf(DropReason::ServerShutdown);
	std::string text = fmt::sprintf(std::string(row.text), reason);
	// The drop tasks run here rather than queued: nothing runs svMain's
	// queue once the quit has returned.
	RunOnLoopAndWait(GetCallbackList(LoopId::Main), [this, resource = std::string(row.resource), text] {
		GetClientRegistry()->ForAllClients([&](const ClientRef& client) {
			if (client->MarkDropping())
			{
				RunDropTask(client, resource, static_cast<int>(DropReason::ServerShutdown), text);
			}
		});
	});
	// The tasks' datagrams went to svNetwork's queue before this.
	RunOnLoopAndWait(GetCallbackList(LoopId::Network), [] {});
}

void GameServer::RunDropTask(const ClientRef& client, const std::string& resource, int code, const std::string& reason)
{
	if (client->GetPeer() != 0)
	{
		SendOutOfBand(client->GetAddress(), "error " + reason);
	}
	EnsureManagedThreadAttached();

	uint32_t netId = client->GetNetId();
	if (client->HasNetId())
	{
		auto events = m_instance->GetComponent<ResourceManager>()->GetComponent<ResourceEventManagerComponent>();
		events->TriggerEvent("playerDropped", PackedArguments(reason, resource, code), fmt::sprintf("internal-net:%d", netId));
	}

	ClientRegistry* registry = GetClientRegistry();
	if (ClientRef host = registry->GetHost(); host && host.get() == client.get())
	{
		registry->SetHostNetId(0xFFFF);
		net::Buffer message;
		message.Write<uint32_t>(kHostMessage);
		message.Write<uint16_t>(0xFFFF);
		message.Write<uint32_t>(0xFFFF);
		registry->ForAllClients([&](const ClientRef& other) {
			if (other.get() != client.get())
			{
				other->SendPacket(0, message, NetPacketType_Reliable);
			}
		});
	}

	client->OnDropped();

	if (!IsBigMode() && client->HasNetId())
	{
		std::string payload = PackedArguments(netId, client->GetName(), client->GetSlotId());
		m_instance->GetComponent<ServerEventComponent>()->TriggerClientEvent("onPlayerDropped", payload.data(),
		                                                                     payload.size());
	}

	registry->RemoveClient(client);
}

void GameServer::RunClientFrames(int64_t frameTime)
{
	auto gameState = m_instance->GetComponent<ServerGameStatePublic>();
	uint8_t style = gameState->GetSyncStyle();

	std::vector<ClientRef> dead;
	GetClientRegistry()->ForAllClients([&](const ClientRef& client) {
		if (client->GetPeer() != 0)
		{
			bool lockdown = gameState->GetEntityLockdownMode(client) == 3;
			auto state = client->GetData("frameState");
			const FrameState* last =
			    state && state->GetType() == AnyTypeId<FrameState>() ? &AnyCast<FrameState>(state) : nullptr;
			if (FrameIsDue(last, lockdown, style, frameTime))
			{
				net::Buffer message;
				message.Write<uint32_t>(kFrameMessage);
				message.Write<uint32_t>(0);
				message.Write<uint8_t>(lockdown ? 1 : 0);
				message.Write<uint8_t>(style);
				client->SendPacket(0, message, NetPacketType_Reliable);
				client->SetData("frameState", FrameState{lockdown, style, frameTime});
			}
		}
		if (client->IsDead())
		{
			dead.push_back(client);
		}
	});

	auto dropTimedOut = [this](const ClientRef& client, int64_t age, const TimeoutInfo& summary) {
		TimeoutDrop drop = TimedOutReason(age, summary);
		DropClientWithReason(client, std::string(kServerDropResource), static_cast<int>(drop.code), drop.text);
	};
	for (const ClientRef& client : dead)
	{
		int64_t age = msec().count() - client->GetLastSeen().count();
		if (age >= kTimeoutSummaryAgeMs)
		{
			dropTimedOut(client, age, {});
			continue;
		}
		// The transport keeps its summaries on svNetwork.
		GetCallbackList(LoopId::Network).Add([this, client, age, dropTimedOut] {
			dropTimedOut(client, age, m_netBackend->TakeTimeoutInfo(client->GetPeer()));
		});
	}
}

TimeoutDrop TimedOutReason(int64_t ageMs, const TimeoutInfo& summary)
{
	if (summary.entries.empty())
	{
		return {DropReason::Timeout,
		        fmt::sprintf(std::string(DropReasonOf(DropReason::Timeout).text), static_cast<int>(ageMs))};
	}
	std::string lines;
	for (const TimeoutInfo::Entry& entry : summary.entries)
	{
		std::string name = entry.name.empty() ? fmt::sprintf("%08x", entry.type) : entry.name;
		lines += fmt::sprintf("%s (%d B, %d msec ago)\n", name, static_cast<int>(entry.size),
		                      static_cast<int>(entry.ageMs));
	}
	return {DropReason::TimeoutPending, fmt::sprintf(std::string(DropReasonOf(DropReason::TimeoutPending).text),
	                                                 static_cast<int>(summary.pendingCommands), lines)};
}
}
