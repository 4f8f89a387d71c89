// The rdr3 engine where its values differ from gta5's: big mode's 32-slot
// player table, the relevancy of occupied vehicles, lockdown, the script
// array of index 16, object ids and the creation filter.

#include "Rdr3TestSupport.h"

#include "core/GameModeFlags.h"
#include "NameHash.h"
#include "stateengine/src/intake/RequestedCreations.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/sync/SyncTreeBase.h"
#include "stateengine/src/records/ScriptHandlePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
using state_test::kRdr3Automobile;
using state_test::kRdr3DraftVehicle;
using state_test::kRdr3Object;
using state_test::kRdr3Ped;
using state_test::kRdr3Player;
using state_test::Rdr3PositionBody;

// Message type by which CreatedAt picks clone packets out of everything a client was sent.
constexpr uint32_t kPackedClones = 0x81e1c835;
constexpr uint32_t kArrayUpdate = ky::HashName("msgArrayUpdate", ky::NameCase::AsWritten);

// Shared fixture for the cases that look at single clients. Place puts an entity into the engine,
// Pass or Passes lets the engine work out who may see it, and CreatedAt or SlotsAt reads the
// outcome for one client. Nothing reaches a client between placing and reading unless a pass has
// run.
class Rdr3Engine : public state_test::EngineCase
{
protected:
	void TearDown() override
	{
		// The big mode and length hack flags outlive the engine instance, so a case that switches
		// them on would otherwise change the cases that run after it.
		ky::SetBigModeHack(false, false);
		EngineCase::TearDown();
	}

	void Place(const ky::ClientRef& owner, uint16_t objectId, uint32_t type, float x, float y)
	{
		Spawn(owner, 1, objectId, type, Rdr3PositionBody(type, x, y));
	}

	// One working pass: the tick works on every third call.
	void Pass()
	{
		uint64_t frame = engine->worldFrame.load();
		// Six calls cover two full cycles of three, so a working pass falls within them wherever
		// the tick count stands. The loop stops at the first change of frame, so that exactly one
		// pass has run. A failed ASSERT here returns from Pass only; the calling case goes on.
		for (int i = 0; i < 6 && engine->worldFrame.load() == frame; ++i)
		{
			engine->Tick();
		}
		ASSERT_EQ(engine->worldFrame.load(), frame + 1);
	}

	// Enough passes for every client's relevancy in big mode.
	void Passes()
	{
		for (int i = 0; i < 6; ++i)
		{
			Pass();
		}
	}

	// The object ids the client was sent creates of since the last call.
	std::set<uint32_t> CreatedAt(const ky::ClientRef& client)
	{
		std::set<uint32_t> created;
		for (const auto& packet : state_test::SentTo(client, kPackedClones))
		{
			for (const auto& command : state_test::DecodeClones(packet).commands)
			{
				// Only creates count: another kind of command may carry the same object id without
				// making the entity on the client.
				if (command.kind == 1)
				{
					created.insert(command.objectId);
				}
			}
		}
		// Forgetting the packets makes each call report only what is new, so a later call can show
		// that an entity was created after an earlier one had shown it was not.
		state_test::ForgetSent(client);
		return created;
	}

	// Copies the client's table from net id to slot, and checks on the way that it agrees with the
	// set of used slots. With 30 players in the table the set must hold 30 bits; a drop that
	// erased the player but left its bit set would show as 31.
	std::map<int32_t, int32_t> SlotsAt(const ky::ClientRef& client)
	{
		auto data = engine->GetClientDataLocked(client);
		std::map<int32_t, int32_t> slots(data->playersToSlots.begin(), data->playersToSlots.end());
		for (const auto& [netId, slot] : slots)
		{
			EXPECT_TRUE(data->playerSlotsUsed.test(size_t(slot))) << "slot " << slot << " is marked used";
		}
		EXPECT_EQ(data->playerSlotsUsed.count(), slots.size());
		return slots;
	}
};

TEST_F(Rdr3Engine, TheBodiesPlaceThePlayerTheObjectAndTheVehicles)
{
	Place(a, 1, kRdr3Player, 100, -50);
	Place(a, 2, kRdr3Object, -300, 20);
	struct Case
	{
		uint16_t objectId;
		float x, y;
	};
	Place(a, 3, kRdr3DraftVehicle, 12, 40);
	Place(a, 4, kRdr3Automobile, -12, 400);
	// Each object has coordinates of its own, so a position read from the wrong entity cannot
	// match. Only x and y are compared, as Place takes no height.
	for (const Case& c : {Case{1, 100, -50}, Case{2, -300, 20}, Case{3, 12, 40}, Case{4, -12, 400}})
	{
		auto entity = engine->GetEntityByObjectId(c.objectId);
		ASSERT_TRUE(entity && entity->syncTree) << c.objectId;
		float position[3] = {};
		entity->syncTree->GetPosition(position);
		EXPECT_NEAR(position[0], c.x, 0.05f) << c.objectId;
		EXPECT_NEAR(position[1], c.y, 0.05f) << c.objectId;
	}
}

// Big mode from the start, as `tandem_enableInfinity` sets it: the client
// registry takes its slot count from it.
class Rdr3BigMode : public Rdr3Engine
{
protected:
	// Replaces the base SetUp instead of calling it, because the settings have to be given before
	// Create. It must therefore fill instance, engine, a and b itself, which the inherited helpers
	// and cases use.
	void SetUp() override
	{
		instance = new state_test::TestInstance({{"tandem", "legacy"}, {"tandem_enableInfinity", "true"}});
		instance->AddRef();
		instance->Create();
		engine = instance->Engine();
		ASSERT_NE(engine, nullptr);
		ASSERT_TRUE(ky::IsBigMode());
		engine->links.hasLivePeer = [](const ky::ClientRef&) { return true; };
		a = state_test::MakeClient(*instance, 0, "a");
		b = state_test::MakeClient(*instance, 1, "b");
	}
};

TEST_F(Rdr3BigMode, SlotsGoDownFromThirtyAndADroppedPlayersSlotIsTakenAgain)
{
	Place(a, 1, kRdr3Player, 0, 0);
	std::vector<ky::ClientRef> others{b};
	// With b these make 31 other players, while a has 30 slots to give (0 to 30 without 16).
	// Exactly one player must therefore go without a slot.
	for (uint32_t slot = 2; slot <= 31; ++slot)
	{
		others.push_back(state_test::MakeClient(*instance, slot, "p" + std::to_string(slot)));
	}
	for (size_t i = 0; i < others.size(); ++i)
	{
		// All stand next to a, so distance does not decide who is left out. The object id is 10
		// plus the index in others, which the search for the left-over player's object relies on
		// below.
		Place(others[i], uint16_t(10 + i), kRdr3Player, 1, 1);
	}
	// Big mode takes the clients' relevancy a few clients a pass.
	Passes();
	auto slots = SlotsAt(a);
	std::set<int32_t> taken;
	for (const auto& [netId, slot] : slots)
	{
		taken.insert(slot);
	}
	std::set<int32_t> expected;
	for (int32_t slot = 0; slot <= 30; ++slot)
	{
		if (slot != 16)
		{
			expected.insert(slot);
		}
	}
	EXPECT_EQ(taken, expected) << "every slot but 16 and 31, each once";
	// The set comparison alone would pass if two players shared a slot. 30 players on 30 different
	// slots rule that out.
	ASSERT_EQ(slots.size(), 30u);
	// The one player left over is not created on a.
	const auto created = CreatedAt(a);
	ky::ClientRef left;
	for (const auto& other : others)
	{
		if (!slots.contains(int32_t(other->GetNetId())))
		{
			left = other;
		}
	}
	ASSERT_TRUE(left);
	const uint16_t leftPlayer = uint16_t(10 + (std::find(others.begin(), others.end(), left) - others.begin()));
	EXPECT_FALSE(created.contains(leftPlayer));

	// A drop frees its slot, which the player left over takes at the next pass.
	const ky::ClientRef dropped = others[3];
	// Read before the drop, which removes the entry. The dropped player must hold a slot, since
	// at() throws for a net id that is not in the table.
	const int32_t freed = slots.at(int32_t(dropped->GetNetId()));
	engine->HandleClientDrop(dropped, dropped->GetNetId(), dropped->GetSlotId());
	// Checked before any further pass: the drop itself has to free the slot, not the next round of
	// relevancy.
	EXPECT_FALSE(SlotsAt(a).contains(int32_t(dropped->GetNetId())));
	Passes();
	auto after = SlotsAt(a);
	ASSERT_TRUE(after.contains(int32_t(left->GetNetId())));
	// The other 29 slots are still held, so the freed one is the only slot the left-over player
	// can get.
	EXPECT_EQ(after.at(int32_t(left->GetNetId())), freed);
	EXPECT_TRUE(CreatedAt(a).contains(leftPlayer));
}

TEST_F(Rdr3Engine, AFarVehicleIsRelevantWithAPlayerInASeat)
{
	Place(a, 1, kRdr3Player, 0, 0);
	struct Case
	{
		const char* what;
		uint32_t type;
		uint64_t seatMask;
		bool relevant;
	};
	// Bit n of the mask stands for a player on seat n: 1u << 2 is seat 2 and 1 is the driver. Peds
	// on board set no bit, so a vehicle carrying only peds has mask 0.
	const Case cases[] = {
		{"a draft vehicle with a player on seat 2", kRdr3DraftVehicle, 1u << 2, true},
		{"an automobile with a player driving", kRdr3Automobile, 1, true},
		{"a draft vehicle with only peds on board", kRdr3DraftVehicle, 0, false},
		{"a ped (no seats) far away", kRdr3Ped, 0, false},
	};
	uint16_t objectId = 100;
	for (const Case& c : cases)
	{
		// Some 7071 units from a's player at the origin, so distance alone gives a no reason to
		// see it. Each case takes a new object id, so vehicles of earlier cases cannot satisfy the
		// check.
		Place(b, objectId, c.type, 5000, 5000);
		auto entity = engine->GetEntityByObjectId(objectId);
		ASSERT_TRUE(entity) << c.what;
		// The mask is set before the first pass, so the first decision about the entity already
		// sees it. The edit returns false for a ped, whose tree has no vehicle state to change.
		EXPECT_EQ(entity->syncTree->EditVehicleGameState(
		              [&c](ky::sync::CVehicleGameStateDataNode& seats) { seats.playerOccupantMask = c.seatMask; }),
		          c.type != kRdr3Ped)
		    << c.what;
		state_test::ForgetSent(a);
		Pass();
		EXPECT_EQ(CreatedAt(a).contains(objectId), c.relevant) << c.what;
		++objectId;
	}
}

TEST_F(Rdr3BigMode, AFarVehicleWithAPlayerInASeatIsNotRelevant)
{
	Place(a, 1, kRdr3Player, 0, 0);
	Place(b, 2, kRdr3DraftVehicle, 5000, 5000);
	engine->GetEntityByObjectId(2)->syncTree->EditVehicleGameState(
	    [](ky::sync::CVehicleGameStateDataNode& seats) { seats.playerOccupantMask = 1; });
	state_test::ForgetSent(a);
	// Big mode spreads the clients over several passes. After a single one the vehicle could be
	// absent merely because a's turn had not come.
	Passes();
	EXPECT_FALSE(CreatedAt(a).contains(2));
}

TEST_F(Rdr3Engine, LockdownLetsRandomPopulationThroughUnlessStrictAndTokensAlways)
{
	// As a creation native leaves it: the token names the script's handle.
	const uint32_t token = 0x5150;
	// Static because the creation keeps a plain pointer to it, which must stay valid for as long
	// as anyone holds the creation.
	static ky::HandleEntry handle{ky::HandleKind::RequestedCreation, 41, nullptr};
	auto creation = std::make_shared<ky::RequestedCreation>();
	creation->handle = &handle;
	ky::GetRequestedCreations().Insert(token, creation);
	struct Case
	{
		const char* mode;
		uint32_t type;
		uint32_t population;
		uint32_t token;
		bool accepted;
	};
	// Population types 2 and 5 pass as random and 7 does not. A token helps only if a creation was
	// inserted under it, so 0x9999 is refused. Strict refuses even type 2 without a token, but
	// still lets a player in. The same token is accepted in two cases, so accepting a create must
	// leave its entry in place.
	const Case cases[] = {
		{"relaxed", kRdr3Ped, 5, 0, true},
		{"relaxed", kRdr3Ped, 7, 0, false},
		{"relaxed", kRdr3Ped, 7, token, true},
		{"relaxed", kRdr3Ped, 7, 0x9999, false},
		{"no_dummy", kRdr3Ped, 7, 0, false},
		{"no_dummy", kRdr3Automobile, 2, 0, true},
		{"strict", kRdr3Ped, 2, 0, false},
		{"strict", kRdr3Ped, 2, token, true},
		{"strict", kRdr3Player, 0, 0, true},
		{"inactive", kRdr3Object, 0, 0, true},
	};
	uint16_t objectId = 200;
	for (const Case& c : cases)
	{
		engine->SetGlobalLockdownMode(c.mode);
		sync_test::Bits bits;
		bits.u(3, 5).u(32, 1000);
		state_test::Create(bits, 1, objectId, c.token, c.type, state_test::Rdr3PopulationBody(c.type, c.population));
		engine->ParseClonePacket(a, state_test::Bytes(bits));
		EXPECT_EQ(bool(engine->GetEntityByObjectId(objectId)), c.accepted)
		    << c.mode << " type " << c.type << " population " << c.population << " token " << c.token;
		// An accepted entity stays in the engine, so reusing its id would make a later refusal
		// look like an acceptance.
		++objectId;
	}
	// The table is not part of the instance; the entry has to be taken out so that later cases do
	// not find the token.
	ky::GetRequestedCreations().Take(token);
}

class Rdr3Arrays : public state_test::EngineCase
{
protected:
	// A msgArrayUpdate body after its type: handler, element, length, then
	// the bytes, of which a short packet holds fewer than its length.
	void Write(const ky::ClientRef& client, uint8_t handler, uint16_t element, uint16_t length, size_t bytes)
	{
		net::Buffer message;
		message.Write<uint8_t>(handler);
		message.Write<uint16_t>(element);
		message.Write<uint16_t>(length);
		std::vector<uint8_t> data(bytes, 0x5a);
		message.Write(data.data(), data.size());
		// Goes back to the start of the buffer, so that the handler reads the message from its
		// first field.
		message.Reset();
		engine->HandleArrayUpdate(client, message);
	}

	struct Sent
	{
		uint8_t handler;
		uint16_t owner;
		uint32_t element;
		uint32_t length;
	};

	// Returns what one round of array updates sends to the client. An outgoing packet is a 4-byte
	// message type, handler (1), owner (2), element (4) and length (4), 15 bytes in all, then the
	// data; 128 bytes of data make a packet of 143. Element and length are 32 bits wide here but
	// 16 in the message that Write builds. The fields lie at odd offsets, hence the copies.
	std::vector<Sent> SendTo(const ky::ClientRef& client)
	{
		state_test::ForgetSent(client);
		engine->SendArrayUpdates(client);
		std::vector<Sent> sent;
		for (const auto& packet : state_test::SentTo(client, kArrayUpdate))
		{
			Sent s{};
			EXPECT_GE(packet.size(), 15u);
			if (packet.size() >= 15)
			{
				std::memcpy(&s.handler, packet.data() + 4, 1);
				std::memcpy(&s.owner, packet.data() + 5, 2);
				std::memcpy(&s.element, packet.data() + 7, 4);
				std::memcpy(&s.length, packet.data() + 11, 4);
				EXPECT_EQ(packet.size(), 15u + s.length);
			}
			sent.push_back(s);
		}
		return sent;
	}
};

TEST_F(Rdr3Arrays, OnlyIndexSixteenHoldsFourHundredElementsOfUpTo128Bytes)
{
	struct Case
	{
		const char* what;
		uint8_t handler;
		uint16_t element;
		uint16_t length;
		size_t bytes;
		bool reaches;
	};
	// Elements run from 0 to 399 and lengths up to 128, so 399 and 128 are the last accepted
	// values and 400 and 129 the first refused. A packet that claims 8 bytes but holds 3 is
	// refused whole.
	const Case cases[] = {
		{"index 16, the last element, 128 bytes", 16, 399, 128, 128, true},
		{"index 16, the first element", 16, 0, 1, 1, true},
		{"element 400", 16, 400, 4, 4, false},
		{"129 bytes", 16, 5, 129, 129, false},
		{"a packet shorter than its length", 16, 6, 8, 3, false},
		{"index 4 (a gta5 handler)", 4, 0, 4, 4, false},
		{"index 7 (a gta5 handler)", 7, 0, 4, 4, false},
		{"index 20", 20, 0, 4, 4, false},
	};
	for (const Case& c : cases)
	{
		Write(a, c.handler, c.element, c.length, c.bytes);
		// Sending also uses up the update: b is not sent the same write again, so a refused case
		// finds nothing left over from the accepted ones before it.
		auto sent = SendTo(b);
		if (!c.reaches)
		{
			EXPECT_TRUE(sent.empty()) << c.what;
			continue;
		}
		ASSERT_EQ(sent.size(), 1u) << c.what;
		EXPECT_EQ(sent[0].handler, 16) << c.what;
		EXPECT_EQ(sent[0].owner, uint16_t(a->GetNetId())) << c.what;
		EXPECT_EQ(sent[0].element, c.element) << c.what;
		EXPECT_EQ(sent[0].length, c.length) << c.what;
		EXPECT_TRUE(SendTo(a).empty()) << "the writer is not sent its own write: " << c.what;
	}
}

TEST_F(Rdr3Arrays, AnElementOfAnotherClientIsTakenOnlyAfterItsOwnerLeaves)
{
	Write(a, 16, 42, 2, 2);
	SendTo(b);
	Write(b, 16, 42, 2, 2);
	// Had b's write been taken, a would now be sent it, as any client but the writer is.
	EXPECT_TRUE(SendTo(a).empty()) << "b cannot overwrite a's element";
	// Gives up a's elements, but a can still be sent updates, which is how b's next write is
	// observed.
	engine->RemoveClientFromArrays(a);
	Write(b, 16, 42, 3, 3);
	auto sent = SendTo(a);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].owner, uint16_t(b->GetNetId()));
}

TEST(Rdr3ObjectIds, GrantsStayWithinThirteenBitsWhateverTheLengthHackFlagSays)
{
	for (bool lengthHack : {false, true})
	{
		ky::SetBigModeHack(false, lengthHack);
		// 8191 is 2^13 - 1, the largest id that fits 13 bits.
		EXPECT_EQ(ky::HighestGrantableObjectId(), 8191) << lengthHack;
	}
	ky::SetBigModeHack(false, false);
}

TEST(Rdr3ObjectIds, TandemOnWithBeyondSetKeepsTheLengthHackOff)
{
	auto* instance = new state_test::TestInstance({{"tandem", "on"}, {"tandem_enableBeyond", "true"}});
	instance->AddRef();
	instance->Create();
	// EXPECT rather than ASSERT, so that a failure still reaches the release and the reset of the
	// flags below.
	EXPECT_TRUE(ky::IsBigMode());
	EXPECT_FALSE(ky::IsLengthHack());
	EXPECT_EQ(instance->Value("tandem_enableBeyond"), "false");
	instance->Release();
	ky::SetBigModeHack(false, false);
}

class Rdr3Creation : public state_test::EventRecordingCase
{
protected:
	void SetUp() override
	{
		EventRecordingCase::SetUp();
		// From here on the fixture cancels each entityCreating event it records.
		cancelEvent = "entityCreating";
	}
};

TEST_F(Rdr3Creation, ACancelledCreationRemovesTheObjectButNeverThePlayer)
{
	Spawn(a, 1, 1, kRdr3Player, {});
	Spawn(a, 2, 2, kRdr3Object, {});
	// The event is raised for the player too; only its cancel has no effect.
	EXPECT_EQ(std::ranges::count(TriggeredNames(), "entityCreating"), 2);
	auto player = engine->GetEntityByObjectId(1);
	ASSERT_TRUE(player);
	EXPECT_FALSE(player->deleting);
	// The player's creation went through to its end: the client's data names the entity by its
	// script handle.
	EXPECT_EQ(ky::AnyCast<uint32_t>(a->GetData("playerEntity")), uint32_t(engine->MakeScriptHandle(player)));
	auto object = engine->GetEntityByObjectId(2);
	// The entity may already be gone or only be marked for deletion; both count as removed.
	EXPECT_TRUE(!object || object->deleting) << "the cancelled object goes";
}

TEST_F(Rdr3Engine, ClearAreaTakesADraftVehicleAndLeavesThePlayer)
{
	Place(a, 1, kRdr3Player, 10, 10);
	Place(a, 2, kRdr3DraftVehicle, 12, 12);
	// Both entities stand within 0 to 54 on both axes, so it is not its position that spares the
	// player.
	instance->Run({"tandem_clearArea", "0", "0", "54", "54"});
	auto player = engine->GetEntityByObjectId(1);
	auto vehicle = engine->GetEntityByObjectId(2);
	ASSERT_TRUE(player);
	EXPECT_FALSE(player->deleting);
	EXPECT_TRUE(!vehicle || vehicle->deleting);
}
}
