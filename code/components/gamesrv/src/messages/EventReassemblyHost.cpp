// The game server hosts the event reassembly of its resource manager: the
// fragments of large events travel as msgReassembledEvent on channel 1,
// every client with a net id is a target until it is dropped, the network
// loop's 10 ms tick paces the sending, and completed incoming events pass
// the per-client network event limits first. A client with more than
// sv_latentEventBacklogBytes of latent events overdue, unacknowledged, is
// dropped when another falls overdue.

#include "messages/EventReassemblyHost.h"

#include "clients/ClientRegistry.h"
#include "clients/DropReasons.h"
#include "core/GameServer.h"
#include "core/GameServerComms.h"
#include "messages/HandlerMapComponent.h"
#include "NameHash.h"
#include "core/RateLimiterStore.h"
#include "ResourceManager.h"

#include "EventReassemblyComponent.h"
#include "InitFunction.h"

#include "console/ConsoleContext.h"
#include "console/ConVar.h"

#include <fmt/printf.h>

#include <atomic>
#include <limits>
#include <memory>

namespace ky
{
namespace
{
constexpr uint32_t kReassembledEvent = HashName("msgReassembledEvent", NameCase::AsWritten);

// As for a player's reliable backlog. A player that stalls past the grace,
// on a long loading screen, with a few of a script's small events waiting
// would pass a lower bound.
constexpr int kLeastLatentBacklogBytes = 65536;
// Set by the console's thread, read by svNetwork. One server per process;
// a test's servers share the default.
std::atomic<int> g_latentBacklogBytes{int(kDefaultTargetBacklogBytes)};

void FollowLatentBacklogSetting(internal::ConsoleVariableEntry<int>* entry)
{
	g_latentBacklogBytes = entry->GetValue();
}

class ReassemblySink final : public EventReassemblySink
{
public:
	ReassemblySink(GameServer* server, console::Context* context)
	    : m_server(server),
	      m_limits(context),
	      m_events(m_limits.GetRateLimiter("netEvent", {50, 200})),
	      m_flood(m_limits.GetRateLimiter("netEventFlood", {75, 300})),
	      m_backlogSetting(context, "sv_latentEventBacklogBytes", ConVar_None, int(kDefaultTargetBacklogBytes),
	                       nullptr, &FollowLatentBacklogSetting)
	{
		m_backlogSetting.GetHelper()->SetConstraints(kLeastLatentBacklogBytes, std::numeric_limits<int>::max());
		// A value the command line set before the setting existed.
		g_latentBacklogBytes = m_backlogSetting.GetValue();
	}

	// Called with the component's lock held, from svNetwork's tick and from
	// svMain's packet handling.
	void SendPacket(int target, std::string_view data) override
	{
		ClientRef client = m_server->GetClientRegistry()->GetClientByNetId(uint32_t(target));
		if (!client || client->GetPeer() == 0)
		{
			return;
		}
		net::Buffer buffer;
		buffer.Write<uint32_t>(kReassembledEvent);
		buffer.Write(data.data(), data.size());
		client->GetSender().QueuePacket(client->GetPeer(), 1, buffer, NetPacketType_Unreliable);
	}

	bool LimitEvent(int source) override
	{
		uint32_t netId = uint32_t(source);
		if (m_events->Consume(netId, 1.0))
		{
			return false;
		}
		if (m_flood->Consume(netId, 1.0))
		{
			return true;
		}
		if (ClientRef client = m_server->GetClientRegistry()->GetClientByNetId(netId))
		{
			m_server->DropClientWithReason(client, std::string(kServerDropResource),
			                               int(DropReason::UnreliableEventOverflow),
			                               std::string(DropReasonOf(DropReason::UnreliableEventOverflow).text));
		}
		return true;
	}

	// From svNetwork's tick.
	uint64_t TargetBacklogBytes() override { return uint64_t(g_latentBacklogBytes.load()); }

	// From svNetwork's tick, without the component's lock; the drop itself
	// runs on svMain.
	void OnTargetBacklogFull(int target, uint64_t waitingBytes) override
	{
		if (ClientRef client = m_server->GetClientRegistry()->GetClientByNetId(uint32_t(target)))
		{
			const DropReasonRow& row = DropReasonOf(DropReason::LatentBacklogOverflow);
			m_server->DropClientWithReason(client, std::string(row.resource), int(row.code),
			                               fmt::sprintf(std::string(row.text), waitingBytes));
		}
	}

private:
	GameServer* m_server;
	RateLimiterStore<uint32_t, 0> m_limits;
	KeyedRateLimiter<uint32_t, 0>* m_events;
	KeyedRateLimiter<uint32_t, 0>* m_flood;
	ConVar<int> m_backlogSetting;
};

// The sink and the component live as long as the game server's events that
// hold them, which is as long as the server.
struct ReassemblyHost
{
	ReassemblyHost(GameServer* server, console::Context* context)
	    : sink(server, context), component(EventReassemblyComponent::Create())
	{
		component->SetSink(&sink);
	}

	ReassemblySink sink;
	fwRefContainer<EventReassemblyComponent> component;
};

// A client is a target under its net id from the moment it joins until it
// is dropped; a connecting client's temporary id is none. The client owns
// its events, so they hold it weakly.
void FollowClient(const std::shared_ptr<ReassemblyHost>& host, const ClientRef& client)
{
	ClientWeakRef weak(client);
	client->OnNetIdAssigned.Connect([host, weak](uint32_t previous) {
		if (ClientRef self = weak.lock())
		{
			if (previous < 0xFFFF && previous != self->GetNetId())
			{
				host->component->UnregisterTarget(int(previous));
			}
			if (self->HasConnected())
			{
				host->component->RegisterTarget(int(self->GetNetId()));
			}
		}
		return true;
	});
	client->OnDropped.Connect([host, weak] {
		if (ClientRef self = weak.lock(); self && self->HasConnected())
		{
			host->component->UnregisterTarget(int(self->GetNetId()));
		}
		return true;
	});
}
}

bool AttachEventReassembly(ServerInstanceBase* instance)
{
	auto* server = instance->GetComponent<GameServer>().GetRef();
	auto host = std::make_shared<ReassemblyHost>(server, instance->GetComponent<console::Context>().GetRef());
	instance->GetComponent<ResourceManager>()->SetComponent(host->component);

	server->GetClientRegistry()->OnClientMade.Connect([host](const ClientRef& client) {
		FollowClient(host, client);
		return true;
	});
	server->GetComponent<HandlerMapComponent>()->Add(
	    kReassembledEvent, ThreadIdx::Main, [host](const ClientRef& client, net::Buffer& buffer) {
		    host->component->HandlePacket(
		        int(client->GetNetId()),
		        std::string_view(reinterpret_cast<const char*>(buffer.GetRemainingBytesPtr()), buffer.GetRemainingBytes()));
	    });
	server->OnNetworkTick.Connect([host] {
		host->component->NetworkTick();
		return true;
	});
	return true;
}

namespace
{
// After the resource manager, the client registry and the game server are
// in the instance.
InitFunction g_eventReassembly([] { ServerInstanceBase::OnServerCreate.Connect(&AttachEventReassembly, 10); });
}
}
