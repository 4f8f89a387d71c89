// The world grid: the cells a player owns after the wait, one owner per
// cell, the msgWorldGrid3 entries of a client's own block, the cells a drop
// frees and those a player that moves away gives up.

#include "StateTestSupport.h"
#include "stateengine/src/core/GameStateClientData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t kWorldGrid = 0x852c1561;

struct GridMessage
{
	uint32_t offset;
	uint32_t length;
	std::vector<uint8_t> bytes;
};

class WorldGridCase : public state_test::EngineCase
{
protected:
	void SpawnPlayer(const ky::ClientRef& owner, uint16_t objectId, float x, float y)
	{
		Spawn(owner, uint16_t(objectId * 7), objectId, state_test::kPlayer, state_test::PlayerPositionBody(x, y));
	}

	std::vector<GridMessage> Messages(const ky::ClientRef& client)
	{
		std::vector<GridMessage> messages;
		for (const auto& packet : state_test::SentTo(client, kWorldGrid))
		{
			GridMessage message{};
			std::memcpy(&message.offset, packet.data() + 4, 4);
			std::memcpy(&message.length, packet.data() + 8, 4);
			message.bytes.assign(packet.begin() + 12, packet.end());
			messages.push_back(std::move(message));
		}
		state_test::ForgetSent(client);
		return messages;
	}

	const ky::WorldGrid& Grid()
	{
		return *engine->worldGrids.at(0);
	}

	int OwnedBy(const ky::ClientRef& client)
	{
		int owned = 0;
		for (uint16_t owner : Grid().owners)
		{
			owned += owner == client->GetNetId();
		}
		return owned;
	}

	// Grid updates until the client owns that many cells, for at most two
	// seconds.
	void UpdateUntilOwned(const ky::ClientRef& client, int cells)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
		do
		{
			engine->UpdateWorldGrids(state_test::ServedClients(*instance));
		} while (OwnedBy(client) < cells && std::chrono::steady_clock::now() < deadline &&
		         (std::this_thread::sleep_for(std::chrono::milliseconds(5)), true));
	}

	// Both players placed as their 25 cells each overlap in 16, which the
	// first in the registry takes: 34 cells owned once the waits are over.
	void SpawnTwoOverlappingPlayers()
	{
		SpawnPlayer(a, 1, 0, 0);
		SpawnPlayer(b, 65, 100, 100);
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
		do
		{
			engine->UpdateWorldGrids(state_test::ServedClients(*instance));
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		} while (OwnedBy(a) + OwnedBy(b) < 34 && std::chrono::steady_clock::now() < deadline);
	}
};

TEST_F(WorldGridCase, APlayerAtTheOriginOwnsTwentyFiveCellsOnceTheWaitHasPassed)
{
	SpawnPlayer(a, 1, 0, 0);
	Messages(a);

	auto started = std::chrono::steady_clock::now();
	engine->UpdateWorldGrids(state_test::ServedClients(*instance));
	if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(100))
	{
		EXPECT_EQ(OwnedBy(a), 0) << "no cell before the wait";
	}
	UpdateUntilOwned(a, 25);
	ASSERT_EQ(OwnedBy(a), 25);
	for (int x = 52; x <= 56; ++x)
	{
		for (int y = 52; y <= 56; ++y)
		{
			EXPECT_EQ(Grid().owners[x * 256 + y], a->GetNetId()) << x << ", " << y;
		}
	}
	auto entries = Messages(a);
	ASSERT_EQ(entries.size(), 25u);
	for (size_t i = 0; i < entries.size(); ++i)
	{
		EXPECT_EQ(entries[i].offset, 4 * i);
		EXPECT_EQ(entries[i].length, 4u);
		ASSERT_EQ(entries[i].bytes.size(), 4u);
		uint16_t netId;
		std::memcpy(&netId, entries[i].bytes.data() + 2, 2);
		EXPECT_EQ(netId, a->GetNetId());
	}
}

TEST_F(WorldGridCase, TwoPlayersNeverOwnOneCellAndADropFreesTheCells)
{
	SpawnTwoOverlappingPlayers();
	EXPECT_EQ(OwnedBy(a) + OwnedBy(b), 34) << "one owns only what the other does not";
	EXPECT_TRUE((OwnedBy(a) == 25 && OwnedBy(b) == 9) || (OwnedBy(a) == 9 && OwnedBy(b) == 25));
	for (const auto& entry : Grid().entries[b->GetSlotId()])
	{
		if (entry.netId != 0xFFFF)
		{
			EXPECT_EQ(Grid().owners[entry.sectorX * 256 + entry.sectorY], b->GetNetId());
		}
	}
	EXPECT_TRUE(Messages(b).size() > 0);
	for (const auto& message : Messages(a))
	{
		EXPECT_LT(message.offset, 128u) << "a client is sent only its own block";
	}

	// As in a drop: the client is marked dropping, leaves the world, then
	// the registry, so no pass after it serves it.
	a->SetDropping();
	engine->RemoveClientFromWorld(a);
	instance->GetComponent<ky::ClientRegistry>()->RemoveClient(a);
	EXPECT_EQ(OwnedBy(a), 0);
	auto cleared = Messages(a);
	ASSERT_EQ(cleared.size(), 1u);
	EXPECT_EQ(cleared[0].length, 128u);
	std::vector<uint8_t> freeBlock;
	for (int i = 0; i < 32; ++i)
	{
		freeBlock.insert(freeBlock.end(), {0, 0, 0xFF, 0xFF});
	}
	EXPECT_EQ(cleared[0].bytes, freeBlock);
	UpdateUntilOwned(b, 25);
	EXPECT_EQ(OwnedBy(b), 25) << "the freed cells go to b after its wait";
}

// A connecting client's temporary id cut to 16 bits is a player's net id:
// its leaving takes nothing of that player's.
TEST_F(WorldGridCase, AConnectingClientThatLeavesFreesNoPlayersCells)
{
	SpawnPlayer(a, 1, 0, 0);
	UpdateUntilOwned(a, 25);
	ASSERT_EQ(OwnedBy(a), 25);
	auto registry = instance->GetComponent<ky::ClientRegistry>();
	ky::ClientRef connecting = registry->MakeClient("connecting");
	registry->GiveTemporaryNetId(connecting);
	while ((connecting->GetNetId() & 0xFFFF) != a->GetNetId())
	{
		registry->GiveTemporaryNetId(connecting);
	}
	engine->RemoveClientFromWorld(connecting);
	EXPECT_EQ(OwnedBy(a), 25);
}

TEST_F(WorldGridCase, CellsAPlayerLeavesAreWaitedForInTheSamePassByAClientThatHadNothingToDo)
{
	SpawnTwoOverlappingPlayers();
	ASSERT_EQ(OwnedBy(a) + OwnedBy(b), 34);
	// The first in the registry took the 16 shared cells; the other owns
	// its 9 and waits for none.
	const bool aFirst = OwnedBy(a) == 25;
	const ky::ClientRef& first = aFirst ? a : b;
	const ky::ClientRef& second = aFirst ? b : a;
	auto waitedFor = [this](const ky::ClientRef& client) {
		auto data = engine->GetClientData(client);
		std::lock_guard lock(data->dataMutex);
		return data->pendingCells.size();
	};
	engine->UpdateWorldGrids(state_test::ServedClients(*instance));
	ASSERT_EQ(waitedFor(second), 0u);

	sync_test::Bits bits;
	bits.u(3, 5).u(32, 2000);
	const uint16_t firstId = aFirst ? 1 : 65;
	state_test::Sync(bits, uint16_t(firstId * 7), firstId, state_test::PlayerPositionBody(5000, 5000));
	engine->ParseClonePacket(first, state_test::Bytes(bits));
	engine->UpdateWorldGrids(state_test::ServedClients(*instance));
	EXPECT_EQ(OwnedBy(first), 0) << "the player left all its cells";
	EXPECT_EQ(waitedFor(second), 16u) << "the cells the first gave up, in the same pass";
	UpdateUntilOwned(second, 25);
	EXPECT_EQ(OwnedBy(second), 25);
}
}
