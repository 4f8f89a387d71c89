// How a client leaves: the drop request, the drop task on svMain and the
// frame's pass that finds dead clients; the clients' part of every game
// server, which also holds the operator's `status` and `clientkick`.

#include "clients/ClientDeferral.h"
#include "clients/ClientRegistry.h"
#include "core/GameServerParts.h"
#include "clients/PlayerCommands.h"
#include "clients/PlayerLines.h"
#include "clients/DropReasons.h"
#include "clients/FrameRefresh.h"
#include "core/GameModeFlags.h"
#include "core/GameServer.h"
#include "core/CallbackList.h"
#include "NameHash.h"
#include "core/PackedArguments.h"
#include "clients/ServerEventComponent.h"
#include "core/ServerGameStatePublic.h"
#include "core/ManagedThread.h"
#include "ServerClock.h"
#include "clients/TimeoutReason.h"

#include "ResourceEventComponent.h"
#include "ResourceManager.h"

#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace ky
{
namespace
{
constexpr uint32_t kHostMessage = HashName("msgIHost", NameCase::AsWritten);
constexpr uint32_t kFrameMessage = HashName("msgFrame", NameCase::AsWritten);

// A loop that does not answer within this is hung: the quit goes on
// without it rather than keeping the process from ending.
constexpr auto kQuitLoopWait = std::chrono::seconds(3);

class ClientDrops final : public ClientsPart
{
public:
	explicit ClientDrops(GameServer& server) : m_server(server), m_commands(CreatePlayerCommands(server)) {}

	void Drop(const ClientRef& client, const std::string& resource, int code, const std::string& reason) override;
	void Kick(const ClientRef& client, const std::string& resource, const std::string& reason) override;
	void DropAllForQuit(const std::string& reason) override;
	void RunFrame(int64_t frameTime) override;
	void SendToAll(const net::Buffer& buffer) override;

private:
	// A kick asked for on svMain (a script's DropPlayer, an operator's
	// command) runs before the call returns, so its caller finds
	// playerDropped run and the player gone. The server's own drops wait for
	// svMain's queue wherever they come from: their callers may hold locks
	// that the drop's handlers take (the event reassembly drops a flooding
	// client under its component's lock, which the client's drop handler
	// takes to forget it).
	enum class Timing
	{
		Queued,
		AtOnceOnMain,
	};

	void Request(const ClientRef& client, const std::string& resource, int code, const std::string& reason,
	             Timing timing);

	struct PendingDrop
	{
		ClientRef client;
		std::string resource;
		int code;
		std::string reason;
	};

	// svMain: the client's drop when it is still waiting, run now.
	void RunPendingDrop(const ClientRef& client);
	// svMain: every drop still waiting, in the order they were asked for.
	void RunAllPendingDrops();
	void RunDropTask(const ClientRef& client, const std::string& resource, int code, const std::string& reason);

	GameServer& m_server;
	std::vector<std::unique_ptr<ConsoleCommand>> m_commands;

	// The drops asked for whose task has not run yet. The quit runs them
	// itself, as the tasks may never leave svMain's queue once it returns;
	// a task then finds its drop gone. Marking a client as dropping and
	// adding its drop happen under the one lock, so the quit never sees a
	// dropping client whose drop is not here yet.
	std::mutex m_pendingMutex;
	std::vector<PendingDrop> m_pending;
};

const GameServerPartRegistration g_clientDrops(GameServerPartOrder::Clients, [](GameServer& server) {
	ClientRegistry* registry = server.GetInstance()->GetComponent<ClientRegistry>().GetRef();
	registry->SetSender(server);
	server.SetClientRegistry(registry);
	server.SetClients(std::make_unique<ClientDrops>(server));
});

void ClientDrops::Drop(const ClientRef& client, const std::string& resource, int code, const std::string& reason)
{
	Request(client, resource, code, reason, Timing::Queued);
}

void ClientDrops::Request(const ClientRef& client, const std::string& resource, int code, const std::string& reason,
                          Timing timing)
{
	std::string text = reason.empty() ? std::string("Dropped.") : reason;
	{
		std::lock_guard lock(m_pendingMutex);
		if (!client->MarkDropping())
		{
			return;
		}
		m_pending.push_back({client, resource, code, std::move(text)});
	}
	m_server.ScheduleHeartbeatSoon();
	m_server.GetCallbackList(LoopId::Main).Add([this, client] { RunPendingDrop(client); }, timing == Timing::Queued);
}

void ClientDrops::RunPendingDrop(const ClientRef& client)
{
	std::optional<PendingDrop> drop;
	{
		std::lock_guard lock(m_pendingMutex);
		auto found = std::find_if(m_pending.begin(), m_pending.end(),
		                          [&](const PendingDrop& pending) { return pending.client.get() == client.get(); });
		if (found == m_pending.end())
		{
			return;
		}
		drop = std::move(*found);
		m_pending.erase(found);
	}
	RunDropTask(drop->client, drop->resource, drop->code, drop->reason);
}

void ClientDrops::RunAllPendingDrops()
{
	std::vector<PendingDrop> drops;
	{
		std::lock_guard lock(m_pendingMutex);
		drops.swap(m_pending);
	}
	for (const PendingDrop& drop : drops)
	{
		RunDropTask(drop.client, drop.resource, drop.code, drop.reason);
	}
}

void ClientDrops::Kick(const ClientRef& client, const std::string& resource, const std::string& reason)
{
	Request(client, resource, static_cast<int>(DropReason::Resource), reason, Timing::AtOnceOnMain);
}

void ClientDrops::DropAllForQuit(const std::string& reason)
{
	const DropReasonRow& row = DropReasonOf(DropReason::ServerShutdown);
	std::string text = fmt::sprintf(std::string(row.text), reason);
	// The drop tasks run here rather than queued: nothing runs svMain's
	// queue once the quit has returned. A client already dropping leaves
	// with the reason it was dropped for, which the quit did not cause;
	// the last pass takes the drops asked for while the quit's ran.
	m_server.GetCallbackList(LoopId::Main).RunAndWait(
	    [this, resource = std::string(row.resource), text] {
		    RunAllPendingDrops();
		    m_server.GetClientRegistry()->ForAllClients([&](const ClientRef& client) {
			    if (client->MarkDropping())
			    {
				    RunDropTask(client, resource, static_cast<int>(DropReason::ServerShutdown), text);
			    }
		    });
		    RunAllPendingDrops();
	    },
	    kQuitLoopWait);
	// The tasks' datagrams went to svNetwork's queue before this.
	m_server.GetCallbackList(LoopId::Network).RunAndWait([] {}, kQuitLoopWait);
}

void ClientDrops::SendToAll(const net::Buffer& buffer)
{
	m_server.GetClientRegistry()->ForAllClients(
	    [&buffer](const ClientRef& client) { client->SendPacket(0, buffer, NetPacketType_Reliable); });
}

void ClientDrops::RunDropTask(const ClientRef& client, const std::string& resource, int code, const std::string& reason)
{
	ServerInstanceBase* instance = m_server.GetInstance();
	if (client->GetPeer() != 0)
	{
		m_server.SendOutOfBand(client->GetAddress(), "error " + reason);
	}
	else
	{
		RefuseConnection(*client, reason);
	}
	EnsureManagedThreadAttached();

	uint32_t netId = client->GetNetId();
	if (client->HasConnected())
	{
		PrintDropLine(*client, reason);
		auto events = instance->GetComponent<ResourceManager>()->GetComponent<ResourceEventManagerComponent>();
		events->TriggerEvent("playerDropped", PackedArguments(reason, resource, code), fmt::sprintf("internal-net:%d", netId));
	}

	ClientRegistry* registry = m_server.GetClientRegistry();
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

	if (!IsBigMode() && client->HasConnected())
	{
		// A client of a server without entity sync has no slot: -1 says so,
		// where the slot's own unsigned "none" would read as 4294967295.
		const int64_t slot = client->HasSlotId() ? int64_t(client->GetSlotId()) : -1;
		std::string payload = PackedArguments(netId, client->GetName(), slot);
		instance->GetComponent<ServerEventComponent>()->TriggerClientEvent("onPlayerDropped", payload.data(),
		                                                                     payload.size());
	}

	registry->RemoveClient(client);
}

void ClientDrops::RunFrame(int64_t frameTime)
{
	auto gameState = m_server.GetInstance()->GetComponent<ServerGameStatePublic>();
	uint8_t style = gameState->GetSyncStyle();

	std::vector<ClientRef> dead;
	m_server.GetClientRegistry()->ForAllClients([&](const ClientRef& client) {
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
		m_server.DropClientWithReason(client, std::string(kServerDropResource), static_cast<int>(drop.code), drop.text);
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
		m_server.GetCallbackList(LoopId::Network).Add([this, client, age, dropTimedOut] {
			dropTimedOut(client, age, m_server.GetNetBackend()->TakeTimeoutInfo(client->GetPeer()));
		});
	}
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
