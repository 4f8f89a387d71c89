// The core's reading of msgNetGameEventV2 before the game state decides:
// the packet and data size limits, a cut target list, and which targets are
// kept (once below net id 2056, as often as listed from there up, only
// clients of the sender's bucket that have a slot).

#include "BareInstance.h"
#include "FixedPeer.h"
#include "messages/HandlerMapComponent.h"
#include "NameHash.h"
#include "RecordingServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kNetGameEventV2 = ky::HashName("msgNetGameEventV2", ky::NameCase::AsWritten);

// Every slot is in scope; client 9 is in bucket 1, the rest in 0. What the
// core hands over is kept; the decision is empty, so the event goes to the
// kept targets at once.
class RecordingGameState final : public ky::ServerGameStatePublic
{
public:
	struct Seen
	{
		std::vector<uint16_t> targets;
		uint32_t eventNameHash;
		uint16_t eventId;
		bool isReply;
		size_t dataBytes;
	};

	void SendObjectIds(const ky::ClientRef&, int) override {}
	uint8_t GetSyncStyle() override { return 0; }
	int GetEntityLockdownMode(const ky::ClientRef&) override { return 0; }
	void ParseGameStatePacket(const ky::ClientRef&, const std::vector<uint8_t>&) override {}
	uint32_t GetClientRoutingBucket(const ky::ClientRef& client) override { return client->GetNetId() == 9 ? 1 : 0; }
	bool IsPlayerRelevantToSlot(const ky::ClientRef&, uint32_t) override { return true; }
	ky::NetGameEventDecision HandleNetGameEventV2(const ky::ClientRef&, const std::vector<uint16_t>& targets,
	                                              const ky::NetGameEventV2Record& record) override
	{
		seen = Seen{ targets, record.eventNameHash, record.eventId, record.isReply, record.data.size() };
		return {};
	}
	void ForAllEntities(const std::function<void(ky::sync::Entity*)>&) override {}
	bool SetEntityStateBag(uint32_t, const std::function<std::shared_ptr<ky::StateBag>()>&) override { return false; }

	std::optional<Seen> seen;
};

struct Event
{
	std::vector<uint16_t> targets;
	size_t dataBytes = 1;
	// Target entries the packet claims beyond those it carries.
	uint8_t missingTargets = 0;
};

std::vector<uint8_t> Packet(const Event& event)
{
	net::Buffer buffer;
	buffer.Write<uint32_t>(kNetGameEventV2);
	buffer.Write<uint8_t>(uint8_t(event.targets.size() + event.missingTargets));
	for (uint16_t target : event.targets)
	{
		buffer.Write<uint16_t>(target);
	}
	buffer.Write<uint32_t>(0xEB59AF4A);
	buffer.Write<uint16_t>(0x1234);
	buffer.Write<uint8_t>(1);
	std::vector<uint8_t> data(event.dataBytes, 0x5A);
	buffer.Write(data.data(), data.size());
	return {buffer.GetData().begin(), buffer.GetData().end()};
}

// Through the packet router, as a client's packet arrives. The instance and
// its game server live for the process, as the router's current server must.
class NetGameEventV2Handler : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		instance = new ky::test::BareInstance();
		instance->AddRef();
		state = new RecordingGameState();
		instance->SetComponent(fwRefContainer<ky::ServerGameStatePublic>(state));
		auto made = fwRefContainer<ky::GameServer>(new ky::test::RecordingServer());
		server = made.GetRef();
		server->AddRef();
		ky::ConnectUdpEndpoints(server);
		instance->SetComponent(made);
		// Slots 0.. in the order made; client 7 has none.
		auto registry = instance->GetComponent<ky::ClientRegistry>();
		uint32_t slot = 0;
		int32_t peer = 300;
		for (uint32_t netId : { 1u, 2u, 3u, 7u, 9u, 2056u, 3000u })
		{
			ky::ClientRef client = registry->MakeClient("v2-client" + std::to_string(netId));
			client->SetPeer(++peer, net::PeerAddress());
			registry->HandleConnectedClient(client);
			client->SetNetId(netId);
			if (netId != 7)
			{
				client->SetSlotId(slot++);
			}
			clients.push_back(client);
		}
	}

	// What the game state was handed for the packet from client 1, if anything.
	static std::optional<RecordingGameState::Seen> Handle(const std::vector<uint8_t>& packet)
	{
		state->seen.reset();
		ky::test::FixedPeer from(clients[0]->GetPeer());
		ky::ReceivePeerPacket(server, from, packet.data(), packet.size());
		return state->seen;
	}

	static inline ky::test::BareInstance* instance = nullptr;
	static inline ky::GameServer* server = nullptr;
	static inline RecordingGameState* state = nullptr;
	static inline std::vector<ky::ClientRef> clients;
};

TEST_F(NetGameEventV2Handler, PacketAndDataLimits)
{
	struct Case
	{
		const char* what;
		Event event;
		size_t packetBytes;
		bool handled;
	};
	// 12 bytes of header and type, two per target, then the data.
	const Case cases[] = {
		{ "a whole packet of 1542 bytes", { std::vector<uint16_t>(253, 2), 1024 }, 1542, true },
		{ "one byte more", { std::vector<uint16_t>(254, 2), 1023 }, 1543, false },
		{ "1024 data bytes", { { 2 }, 1024 }, 1038, true },
		{ "1025 data bytes", { { 2 }, 1025 }, 1039, false },
		{ "no data", { { 2 }, 0 }, 14, false },
		{ "a target list longer than the packet", { { 2 }, 1, 4 }, 15, false },
		{ "no targets", { {}, 1 }, 13, true },
	};
	for (const Case& c : cases)
	{
		std::vector<uint8_t> packet = Packet(c.event);
		ASSERT_EQ(packet.size(), c.packetBytes) << c.what;
		EXPECT_EQ(Handle(packet).has_value(), c.handled) << c.what;
	}
	std::vector<uint8_t> typeOnly(4);
	std::memcpy(typeOnly.data(), &kNetGameEventV2, 4);
	EXPECT_FALSE(Handle(typeOnly).has_value()) << "nothing after the type";
}

TEST_F(NetGameEventV2Handler, TheRecordAsSent)
{
	auto seen = Handle(Packet({ { 2 }, 5 }));
	ASSERT_TRUE(seen.has_value());
	EXPECT_EQ(seen->eventNameHash, 0xEB59AF4Au);
	EXPECT_EQ(seen->eventId, 0x1234);
	EXPECT_TRUE(seen->isReply);
	EXPECT_EQ(seen->dataBytes, 5u);
}

TEST_F(NetGameEventV2Handler, KeptTargets)
{
	struct Case
	{
		const char* what;
		std::vector<uint16_t> listed;
		std::vector<uint16_t> kept;
	};
	const Case cases[] = {
		{ "repeats below 2056 once", { 2, 3, 2, 3, 2 }, { 2, 3 } },
		{ "repeats from 2056 up as listed", { 2056, 3000, 2056, 3000 }, { 2056, 3000, 2056, 3000 } },
		{ "no such client", { 4, 2 }, { 2 } },
		{ "another bucket", { 9, 2 }, { 2 } },
		{ "no slot", { 7, 2 }, { 2 } },
	};
	for (const Case& c : cases)
	{
		auto seen = Handle(Packet({ c.listed }));
		ASSERT_TRUE(seen.has_value()) << c.what;
		EXPECT_EQ(seen->targets, c.kept) << c.what;
	}
}
}
