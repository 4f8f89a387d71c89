// Ownership: the choice among the first five candidates in scope, whole
// trains (also when a client links them in a loop), takeover requests, what
// a client's drop does to its entities, silent owners and view matrices.

#include "ServerClock.h"
#include "StateTestSupport.h"

#include "stateengine/src/sync/SyncTreeBase.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/geometry/Relevancy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
using state_test::kAutomobile;
using state_test::kPed;
using state_test::kPlayer;
using state_test::kTrain;
using sync_test::Bits;


class Migration : public state_test::EngineCase
{
protected:
	void Send(const ky::ClientRef& owner, Bits& bits)
	{
		engine->ParseClonePacket(owner, state_test::Bytes(bits));
	}

	void Spawn(const ky::ClientRef& owner, uint16_t objectId, uint32_t type, const std::vector<uint8_t>& body)
	{
		EngineCase::Spawn(owner, uint16_t(objectId * 7), objectId, type, body);
	}

	void SpawnPlayer(const ky::ClientRef& owner, uint16_t objectId, float x, float y)
	{
		Spawn(owner, objectId, kPlayer, state_test::PlayerPositionBody(x, y));
	}

	// A sync of the entity that changes nothing in it.
	void Resync(const ky::ClientRef& owner, uint16_t objectId)
	{
		Bits bits;
		bits.u(3, 5).u(32, 2000);
		state_test::Sync(bits, uint16_t(objectId * 7), objectId, {});
		Send(owner, bits);
	}

	void InScopeOf(const ky::sync::SyncEntityRef& entity, const ky::ClientRef& client)
	{
		std::unique_lock sets(entity->clientSetsLock);
		entity->relevantTo.set(client->GetSlotId());
	}

	ky::ClientRef OwnerOf(uint16_t objectId)
	{
		auto entity = engine->GetEntityByObjectId(objectId);
		return entity ? entity->GetOwner() : ky::ClientRef();
	}

	// A train carriage's sync body: its train state (engine, next carriage,
	// engine flag) and nothing else.
	static std::vector<uint8_t> CarriageBody(uint16_t engineId, uint16_t nextId, bool isEngine)
	{
		Bits bits;
		bits.u(1, 0).u(1, 1).u(1, 1).u(1, 1);
		for (int i = 0; i < 4; ++i)
		{
			bits.u(1, 0);
		}
		Bits state;
		state.u(13, engineId).u(13, nextId).u(13, 0).u(32, 0).u(8, 0).u(8, 0).u(8, 0).u(8, 0).u(3, 0).b(isEngine);
		state.u(5, 0);
		if (sync_test::Build() >= 2372)
		{
			state.u(3, 0);
		}
		state.u(1, 0);
		bits.u(1, 1).node(state);
		return bits.bytes();
	}
};

TEST_F(Migration, TheNearestOfTheFirstFiveCandidatesFromTheTopSlotWins)
{
	// Clients in slots 2 to 7; the one in slot 2 is nearest but is the sixth
	// found from the top.
	std::vector<ky::ClientRef> clients;
	const float distances[] = {5, 90, 40, 60, 80, 70};
	for (uint32_t slot = 2; slot < 8; ++slot)
	{
		clients.push_back(state_test::MakeClient(*instance, slot, "c" + std::to_string(slot)));
		SpawnPlayer(clients.back(), uint16_t(100 + slot), distances[slot - 2], 0);
	}
	SpawnPlayer(a, 1, 1000, 1000);
	// At x = 0 every candidate would count as infinitely far.
	Spawn(a, 2, kAutomobile, state_test::VehiclePositionBody(1, 0));
	auto car = engine->GetEntityByObjectId(2);
	ASSERT_TRUE(car);
	for (const auto& client : clients)
	{
		InScopeOf(car, client);
	}
	EXPECT_TRUE(engine->MoveEntityToCandidate(car, a));
	EXPECT_EQ(OwnerOf(2).get(), clients[2].get()) << "slot 4, 40 units away, is the nearest of slots 7 to 3";

	// An owner other than the leaving client keeps the entity.
	EXPECT_TRUE(engine->MoveEntityToCandidate(car, a));
	EXPECT_EQ(OwnerOf(2).get(), clients[2].get());
}

TEST_F(Migration, PlayersNeverMoveAndAnEntityWithoutCandidatesShouldGo)
{
	SpawnPlayer(a, 1, 0, 0);
	SpawnPlayer(b, 65, 10, 0);
	Spawn(a, 2, kAutomobile, state_test::VehiclePositionBody(5, 0));
	auto player = engine->GetEntityByObjectId(1);
	InScopeOf(player, b);
	EXPECT_FALSE(engine->MoveEntityToCandidate(player, a));
	EXPECT_EQ(OwnerOf(1).get(), a.get());
	engine->ReassignEntity(1, b);
	EXPECT_EQ(OwnerOf(1).get(), a.get());

	EXPECT_FALSE(engine->MoveEntityToCandidate(engine->GetEntityByObjectId(2), a)) << "only a has it in scope";
}

TEST_F(Migration, AWholeTrainChangesOwnerTogetherEvenWhenItsLinksLoop)
{
	SpawnPlayer(a, 1, 0, 0);
	// Engine 10 -> 11 -> 12 -> back to 10.
	Spawn(a, 10, kTrain, CarriageBody(10, 11, true));
	Spawn(a, 11, kTrain, CarriageBody(10, 12, false));
	Spawn(a, 12, kTrain, CarriageBody(10, 10, false));
	for (uint16_t id : {10, 11, 12})
	{
		ASSERT_TRUE(engine->GetTrainEntity(id)) << id;
	}
	engine->ReassignEntity(11, b);
	for (uint16_t id : {10, 11, 12})
	{
		EXPECT_EQ(OwnerOf(id).get(), b.get()) << id;
	}
	engine->ReassignEntity(10, {});
	for (uint16_t id : {10, 11, 12})
	{
		EXPECT_FALSE(OwnerOf(id)) << id;
	}
}

TEST_F(Migration, ATakeoverComesFromTheOwnerOrForAnUnownedEntity)
{
	SpawnPlayer(a, 1, 0, 0);
	SpawnPlayer(b, 65, 10, 0);
	Spawn(a, 2, kAutomobile, state_test::VehiclePositionBody(5, 0));
	auto takeover = [this](const ky::ClientRef& sender, uint32_t target) {
		Bits bits;
		bits.u(3, 4).u(16, target).u(13, 2);
		Send(sender, bits);
	};
	struct Case
	{
		const char* what;
		ky::ClientRef sender;
		uint32_t target;
		ky::ClientRef owner;
	};
	const Case cases[] = {
		{"b asks for a's car", b, 0, a},
		{"a hands it to b", a, b->GetNetId(), b},
		{"a, no longer the owner, asks for it back", a, 0, b},
		{"b hands it to a net id nobody has", b, 60000, b},
		{"b gives it back to a", b, a->GetNetId(), a},
	};
	for (const Case& c : cases)
	{
		takeover(c.sender, c.target);
		EXPECT_EQ(OwnerOf(2).get(), c.owner.get()) << c.what;
	}
	engine->ReassignEntity(2, {});
	takeover(b, 0);
	EXPECT_EQ(OwnerOf(2).get(), b.get()) << "an unowned entity goes to whoever asks";
}

TEST_F(Migration, ADroppedClientsCarGoesToAClientInScopeAndItsPlayerIsRemoved)
{
	SpawnPlayer(a, 1, 0, 0);
	SpawnPlayer(b, 65, 10, 0);
	Spawn(a, 2, kAutomobile, state_test::VehiclePositionBody(5, 0));
	Spawn(a, 3, kAutomobile, state_test::VehiclePositionBody(5000, 0));
	InScopeOf(engine->GetEntityByObjectId(2), b);

	engine->HandleClientDrop(a, a->GetNetId(), a->GetSlotId());
	EXPECT_EQ(OwnerOf(2).get(), b.get());
	EXPECT_TRUE(engine->GetEntityByObjectId(1)->deleting) << "a player goes with its client";
	EXPECT_TRUE(engine->GetEntityByObjectId(3)->deleting) << "nobody else had it in scope";
	EXPECT_FALSE(engine->GetEntityByObjectId(2)->deleting);
	EXPECT_TRUE(engine->GetEntityByObjectId(2)->firstOwnerDropped);
}

TEST_F(Migration, ADropClearsTheLeavingSlotsAcknowledgementsInEveryTree)
{
	// A tree the server made, and one whose create carried no data, hold
	// every slot's bit in their leaves until a drop clears the leaving
	// client's; a create with data clears them all, and they stay clear.
	auto made = engine->CreateEntityFromTree(int32_t(kAutomobile), ky::sync::MakeSyncTree(kAutomobile));
	Spawn(b, 2, kAutomobile, state_test::VehiclePositionBody(5, 0));
	Bits withData;
	withData.u(3, 5).u(32, 1000);
	state_test::Create(withData, 21, 3, 0, kAutomobile, {0, 0, 0, 0});
	Send(b, withData);
	auto unfilled = engine->GetEntityByObjectId(2);
	auto filled = engine->GetEntityByObjectId(3);
	ASSERT_TRUE(made && unfilled && filled && filled->syncTree);

	engine->HandleClientDrop(a, a->GetNetId(), a->GetSlotId());
	struct Acks
	{
		bool anyOfA = false;
		bool anyOfB = false;
		bool anyAtAll = false;
	};
	auto acksOf = [this](const ky::sync::SyncEntityRef& entity) {
		Acks acks;
		entity->syncTree->Visit([&](ky::sync::NodeBase& node) {
			acks.anyOfA |= node.ackedClients.test(a->GetSlotId());
			acks.anyOfB |= node.ackedClients.test(b->GetSlotId());
			acks.anyAtAll |= !node.ackedClients.none();
			return true;
		});
		return acks;
	};
	for (const auto& [what, entity] : {std::pair{"made by the server", made}, std::pair{"created without data", unfilled}})
	{
		const Acks acks = acksOf(entity);
		EXPECT_FALSE(acks.anyOfA) << what;
		EXPECT_TRUE(acks.anyOfB) << what;
	}
	EXPECT_FALSE(acksOf(filled).anyAtAll);
}

TEST_F(Migration, APedTakesOnlyAnEmptySeatAndFreesOnlyItsOwn)
{
	SpawnPlayer(a, 1, 0, 0);
	Spawn(a, 2, kAutomobile, state_test::VehiclePositionBody(5, 0));
	Spawn(a, 3, kPed, {});
	auto player = engine->GetEntityByObjectId(1);
	auto ped = engine->GetEntityByObjectId(3);
	auto car = engine->GetEntityByObjectId(2);
	ASSERT_TRUE(player && ped && car && ped->syncTree);
	struct Case
	{
		const char* what;
		ky::sync::SyncEntityRef who;
		int32_t vehicle;
		int32_t seat;
		uint16_t seat2;
		uint16_t seat5;
		uint64_t playerMask;
	};
	const Case cases[] = {
		{"the ped takes empty seat 2", ped, 2, 2, 3, 0, 0},
		{"the player finds seat 2 taken", player, 2, 2, 3, 0, 0},
		{"the player moves to seat 5, leaving the ped's seat alone", player, 2, 5, 3, 1, 1u << 5},
		{"the ped gets out", ped, -1, -1, 0, 1, 1u << 5},
		{"the player asks for seat 40, which is no seat", player, 2, 40, 0, 0, 0},
		{"the ped takes seat 5, now empty", ped, 2, 5, 0, 3, 0},
	};
	for (const Case& c : cases)
	{
		c.who->syncTree->EditPedGameState([&c](ky::sync::CPedGameStateDataNode& state) {
			state.vehicleId = c.vehicle;
			state.vehicleSeat = c.seat;
		});
		engine->UpdateOwnershipPass();
		ky::sync::CVehicleGameStateDataNode seats;
		ASSERT_TRUE(car->syncTree->EditVehicleGameState(
		    [&seats](ky::sync::CVehicleGameStateDataNode& state) { seats = state; }));
		EXPECT_EQ(seats.occupants[2], c.seat2) << c.what;
		EXPECT_EQ(seats.occupants[5], c.seat5) << c.what;
		EXPECT_EQ(seats.playerOccupantMask, c.playerMask) << c.what;
	}
	ky::sync::CVehicleGameStateDataNode seats;
	car->syncTree->EditVehicleGameState([&seats](ky::sync::CVehicleGameStateDataNode& state) { seats = state; });
	EXPECT_EQ(seats.lastOccupants[2], 3) << "the last occupant stays after the ped gets out";
}
}

TEST_F(Migration, AnOwnerSilentForTenSecondsHandsOnOnlyThatEntityAndPassesBetweenMissNone)
{
	// Seconds apart, so that a busy machine does not blur who was silent.
	using namespace std::chrono_literals;
	const auto start = std::chrono::steady_clock::now();
	SpawnPlayer(a, 1, 0, 0);
	SpawnPlayer(b, 65, 10, 0);
	// Both nearer to b's player than to a's; b, like their owner a, has
	// them in scope.
	Spawn(a, 2, kAutomobile, state_test::VehiclePositionBody(8, 0));
	Spawn(a, 3, kAutomobile, state_test::VehiclePositionBody(7, 0));
	// Car 4's receipt is always a little ahead of the pass's clock, as that
	// of a car the server makes between the pass reading its clock and
	// taking the list's lock: that is no silence.
	Spawn(a, 4, kAutomobile, state_test::VehiclePositionBody(9, 0));
	auto car4 = engine->GetEntityByObjectId(4);
	for (uint16_t id : {2, 3, 4})
	{
		InScopeOf(engine->GetEntityByObjectId(id), b);
	}
	engine->UpdateOwnershipPass();
	std::this_thread::sleep_until(start + 2s);
	// Car 2 stays silent; the players and car 3 sync once.
	Resync(a, 1);
	Resync(b, 65);
	Resync(a, 3);
	engine->UpdateOwnershipPass();
	EXPECT_EQ(OwnerOf(2).get(), a.get());

	struct Step
	{
		std::chrono::milliseconds at;
		const char* what;
		const ky::Client* car2;
		const ky::Client* car3;
	};
	const Step steps[] = {
		{10500ms, "car 2 has been silent for 10.5 s, car 3 for 8.5 s", b.get(), a.get()},
		{11300ms, "car 3 has been silent for 9.3 s", b.get(), a.get()},
		{12700ms, "car 3 has been silent for 10.7 s", b.get(), b.get()},
	};
	for (const Step& step : steps)
	{
		std::this_thread::sleep_until(start + step.at);
		car4->lastReceivedAt = uint64_t(msec().count()) + 1000;
		engine->UpdateOwnershipPass();
		EXPECT_EQ(OwnerOf(2).get(), step.car2) << step.what;
		EXPECT_EQ(OwnerOf(3).get(), step.car3) << step.what;
		EXPECT_EQ(OwnerOf(4).get(), a.get()) << step.what;
	}
	EXPECT_EQ(OwnerOf(1).get(), a.get()) << "a player never moves";
}

TEST_F(Migration, AClientsViewMatrixIsThatOfItsPlayerLastInTheListAlsoWhenThePoolLooks)
{
	// Enough player entities of one client for the pass to look at them on
	// the task pool.
	const std::pair<const char*, uint16_t> cases[] = {{"two", 2}, {"three hundred", 300}};
	for (const auto& [what, count] : cases)
	{
		std::vector<ky::sync::SyncEntityRef> players;
		for (uint16_t i = 0; i < count; ++i)
		{
			const uint16_t id = uint16_t(1000 * (count / 100) + 10 + i);
			SpawnPlayer(a, id, float(7 * i), float(3 * i));
			players.push_back(engine->GetEntityByObjectId(id));
			ASSERT_TRUE(players.back()) << what << " " << id;
		}
		engine->UpdateOwnershipPass();
		// The list holds its entities in the order they joined it while none
		// leaves. Not in address order: the records come from a pool of the
		// process, whose places earlier tests' records left are taken again
		// in any order.
		const ky::sync::SyncEntityRef& last = players.back();
		float position[3] = {};
		last->syncTree->GetPosition(position);
		const ky::relevancy::PlayerCamera camera = ky::relevancy::ReadCamera(*last->syncTree->GetPlayerCamera());
		float expected[16];
		ky::relevancy::ComputeViewMatrix(
		    ky::relevancy::CameraEye(camera, {position[0], position[1], position[2]}), camera.pitch, camera.heading,
		    expected);
		auto data = engine->GetClientData(a);
		std::lock_guard lock(data->dataMutex);
		for (int i = 0; i < 16; ++i)
		{
			EXPECT_EQ(data->viewMatrix[i], expected[i]) << what << ", element " << i;
		}
	}
}

TEST_F(Migration, APedWithoutAGameStateSitsInNoVehicleEvenWhenObjectZeroIsACar)
{
	Spawn(a, 0, kAutomobile, state_test::VehiclePositionBody(500, 0));
	SpawnPlayer(a, 1, 0, 0);
	auto car = engine->GetEntityByObjectId(0);
	auto player = engine->GetEntityByObjectId(1);
	ASSERT_TRUE(car && player && player->syncTree);
	engine->UpdateOwnershipPass();
	ky::sync::CVehicleGameStateDataNode seats;
	ASSERT_TRUE(car->syncTree->EditVehicleGameState(
	    [&seats](ky::sync::CVehicleGameStateDataNode& state) { seats = state; }));
	EXPECT_EQ(seats.occupants[0], 0);
	EXPECT_EQ(seats.playerOccupantMask, 0u);
	float position[3];
	player->syncTree->GetPosition(position);
	EXPECT_EQ(position[0], 0.0f) << "the player is not where the car is";
}
