// Ownership: the choice among the first five candidates in scope, whole
// trains (also when a client links them in a loop), takeover requests and
// what a client's drop does to its entities.

#include "StateTestSupport.h"

#include "SyncTreeBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using state_test::kAutomobile;
using state_test::kPed;
using state_test::kPlayer;
using state_test::kTrain;
using sync_test::Bits;


// Clients a and b spawn entities through clone packets, as real clients would, and each test then
// triggers an ownership change and reads the owner back from the engine. Scope is set by hand
// through the entity's relevantTo bits, since that set decides which clients are candidates. The
// object id ties the steps together: it names the entity in the packet, in the lookup and in the
// ownership calls. Several tests run a table of steps on one entity, where each step starts from
// the state the previous one left.
class Migration : public state_test::EngineCase
{
protected:
	void Send(const ky::ClientRef& owner, Bits& bits)
	{
		engine->ParseClonePacket(owner, state_test::Bytes(bits));
	}

	void Spawn(const ky::ClientRef& owner, uint16_t objectId, uint32_t type, const std::vector<uint8_t>& body)
	{
		// The second argument is derived from the object id so that entities in one test differ in
		// it without the caller choosing a value: object 2 gives 14. Above object id 9362 the
		// product no longer fits 16 bits and wraps.
		EngineCase::Spawn(owner, uint16_t(objectId * 7), objectId, type, body);
	}

	void SpawnPlayer(const ky::ClientRef& owner, uint16_t objectId, float x, float y)
	{
		Spawn(owner, objectId, kPlayer, state_test::PlayerPositionBody(x, y));
	}

	void InScopeOf(const ky::sync::SyncEntityRef& entity, const ky::ClientRef& client)
	{
		// relevantTo is guarded by clientSetsLock and indexed by slot id, not by net id.
		std::unique_lock sets(entity->clientSetsLock);
		entity->relevantTo.set(client->GetSlotId());
	}

	ky::ClientRef OwnerOf(uint16_t objectId)
	{
		// An empty result means either no such entity or an entity without an owner, so a test
		// that needs to tell them apart must look the entity up itself.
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
		// The ids are 13 bits wide here, so a carriage id has to stay below 8192. A next id of 0
		// would be the end of the train.
		state.u(13, engineId).u(13, nextId).u(13, 0).u(32, 0).u(8, 0).u(8, 0).u(8, 0).u(8, 0).u(3, 0).b(isEngine);
		state.u(5, 0);
		// From this build on the node has three more bits before its last one; leaving them out
		// would shift what follows.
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
	// Indexed by slot minus 2, and used as each player's x. From the top, slots 7, 6, 5, 4 and 3
	// stand at 70, 80, 60, 40 and 90, so slot 4 wins, which is clients[2]. Slot 2 at 5 would win
	// if a sixth candidate were looked at.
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
	// With b in scope there is a candidate, so the refusal below can only come from the entity
	// being a player.
	InScopeOf(player, b);
	EXPECT_FALSE(engine->MoveEntityToCandidate(player, a));
	EXPECT_EQ(OwnerOf(1).get(), a.get());
	// Naming the new owner directly skips the choice of a candidate, and a player must stay put on
	// this path too.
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
		// Shows that each body was parsed as a train carriage before the links between them are
		// relied on.
		ASSERT_TRUE(engine->GetTrainEntity(id)) << id;
	}
	// Starting at the middle carriage, the change has to reach engine 10 as well as carriage 12.
	// Since 12 links back to 10, a walk that stopped only at a missing next carriage would never
	// end.
	engine->ReassignEntity(11, b);
	for (uint16_t id : {10, 11, 12})
	{
		EXPECT_EQ(OwnerOf(id).get(), b.get()) << id;
	}
	// An empty client reference takes the owner away, again for the whole train.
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
		// The fields are the packet kind, the net id of the new owner and the object id. A target
		// of 0 names nobody, which makes the packet a request by the sender for itself.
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
	// The rows run in order on the same car, so the owner goes a, b, b, b, a. Moving a row changes
	// what the later ones should expect.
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
	// Only car 2 gets a second client in scope; car 3 is left without one, so the two cars take
	// different paths when a drops.
	InScopeOf(engine->GetEntityByObjectId(2), b);

	engine->HandleClientDrop(a, a->GetNetId(), a->GetSlotId());
	EXPECT_EQ(OwnerOf(2).get(), b.get());
	// A removed entity is marked as deleting and can still be found by its id at this point, which
	// is why these lookups can be dereferenced.
	EXPECT_TRUE(engine->GetEntityByObjectId(1)->deleting) << "a player goes with its client";
	EXPECT_TRUE(engine->GetEntityByObjectId(3)->deleting) << "nobody else had it in scope";
	EXPECT_FALSE(engine->GetEntityByObjectId(2)->deleting);
	EXPECT_TRUE(engine->GetEntityByObjectId(2)->firstOwnerDropped);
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
	// The rows build on each other. The player is object 1 and the ped object 3, and those ids are
	// what the seats hold. The mask has a bit only for seats held by a player: seat 5 gives 1 <<
	// 5, or 32, but goes back to 0 when the ped sits there. Asking for seat 40 gives the player no
	// seat yet still frees seat 5, which the last row needs.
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
		// Editing the ped's node changes only the ped's own tree; the pass carries it over to the
		// car's seats, so it has to run before they are read.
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
	// It names the ped from the first row: the player's refused try for seat 2 in the second row
	// did not replace it.
	EXPECT_EQ(seats.lastOccupants[2], 3) << "the last occupant stays after the ped gets out";
}
}
