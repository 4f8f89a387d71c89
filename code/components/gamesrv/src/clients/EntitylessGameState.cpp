#include "clients/EntitylessGameState.h"

#include "clients/ClientRegistry.h"
#include "core/GameServerComms.h"
#include "NameHash.h"
#include "ResourceManager.h"
#include "ServerInstanceBase.h"
#include "StateBagComponent.h"

#include "InitFunction.h"

namespace ky
{
namespace
{
constexpr uint32_t kStateBagMessage = HashName("msgStateBag", NameCase::AsWritten);

// Stands in for the entity state: it knows no entities, and until one is
// loaded it keeps the state bags, with the server's "global" bag.
class EntitylessGameState final : public ServerGameStatePublic, public StateBagGameInterface
{
public:
	void SendObjectIds(const ClientRef&, int) override {}
	uint8_t GetSyncStyle() override { return 0; }
	int GetEntityLockdownMode(const ClientRef&) override { return 0; }
	void ParseGameStatePacket(const ClientRef&, const std::vector<uint8_t>&) override {}
	uint32_t GetClientRoutingBucket(const ClientRef&) override { return 0; }
	bool IsPlayerRelevantToSlot(const ClientRef&, uint32_t) override { return false; }
	NetGameEventDecision HandleNetGameEventV2(const ClientRef&, const std::vector<uint16_t>&,
	                                          const NetGameEventV2Record&) override
	{
		return {};
	}
	void ForAllEntities(const std::function<void(sync::Entity*)>&) override {}
	bool SetEntityStateBag(uint32_t, const std::function<std::shared_ptr<StateBag>()>&) override { return false; }

	void SendPacket(int peer, std::string_view data) override { SendStateBagPacket(m_clients, peer, data); }

	bool IsAsynchronous() override { return true; }

	void QueueTask(const std::function<void()>& task) override { gscomms_execute_callback_on_main_loop_thread(task); }

	void AttachStateBags(ServerInstanceBase* instance)
	{
		m_clients = instance->GetComponent<ClientRegistry>().GetRef();
		auto manager = instance->GetComponent<ResourceManager>();
		m_stateBags = StateBagComponent::Create(StateBagRole::Server);
		m_stateBags->SetGameInterface(this);
		manager->SetComponent(m_stateBags);
		m_globalBag = m_stateBags->RegisterStateBag("global", true);
		m_globalBag->SetOwningPeer(-1);
	}

private:
	// Not owned: the instance's registry outlives this stand-in's use of it.
	ClientRegistry* m_clients = nullptr;
	fwRefContainer<StateBagComponent> m_stateBags;
	std::shared_ptr<StateBag> m_globalBag;
};

// After the resource manager and the client registry are in the instance,
// before the resources are scanned.
bool AttachFallbackStateBags(ServerInstanceBase* instance)
{
	auto gameState = instance->GetComponent<ServerGameStatePublic>();
	if (auto* entityless = dynamic_cast<EntitylessGameState*>(gameState.GetRef()))
	{
		entityless->AttachStateBags(instance);
	}
	return true;
}

// Before the game server: the entity state, when one is loaded, takes over
// later.
bool AddStandIn(ServerInstanceBase* instance)
{
	if (!instance->HasComponent<ServerGameStatePublic>())
	{
		instance->SetComponent(CreateEntitylessGameState());
	}
	return true;
}

InitFunction g_fallbackStateBags([] {
	ServerInstanceBase::OnServerCreate.Connect(&AddStandIn, -1);
	ServerInstanceBase::OnServerCreate.Connect(&AttachFallbackStateBags, 10);
});
}

void SendStateBagPacket(ClientRegistry* clients, int slot, std::string_view data)
{
	if (slot < 0 || !clients)
	{
		return;
	}
	ClientRef client = clients->GetClientBySlotId(uint32_t(slot));
	if (!client)
	{
		return;
	}
	net::Buffer buffer;
	buffer.Write(kStateBagMessage);
	buffer.Write(data.data(), data.size());
	client->SendPacket(1, buffer, NetPacketType_Reliable);
}

fwRefContainer<ServerGameStatePublic> CreateEntitylessGameState()
{
	return fwRefContainer<ServerGameStatePublic>(new EntitylessGameState());
}
}
