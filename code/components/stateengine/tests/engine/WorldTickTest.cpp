// The world tick and the clone output: which entities reach which client,
// how often, in which command order and packet cuts, and what the frame
// acknowledgements do.

#include "StateTestSupport.h"

#include "stateengine/src/geometry/Relevancy.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/tick/FrameStateRing.h"
#include "stateengine/src/natives/RpcNatives.h"
#include "stateengine/src/tick/SyncCommands.h"

#include "core/GameModeFlags.h"
#include "NameHash.h"
#include "stateengine/src/sync/SyncTreeBase.h"
#include "stateengine/src/records/ScriptHandlePool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
using state_test::CloneCommand;
using state_test::kAutomobile;
using state_test::kPlayer;
using state_test::PackedClones;
using state_test::Sync;
using sync_test::Bits;

constexpr uint32_t kPackedClones = 0x81e1c835;
constexpr uint32_t kCreate = 1;
constexpr uint32_t kSync = 2;
constexpr uint32_t kRemove = 3;
constexpr uint32_t kTime = 5;

class WorldTick : public state_test::EngineCase
{
protected:
	void SetUp() override
	{
		EngineCase::SetUp();
		engine->links.dropClient = [this](const ky::ClientRef& client, const std::string& reason) {
			drops.emplace_back(client->GetNetId(), reason);
		};
	}

	// An entity of the client with its position, in one netClones.
	void Spawn(const ky::ClientRef& owner, uint16_t uniqifier, uint16_t objectId, uint32_t type, float x, float y,
	           float z = 0.0f, bool scriptState = false)
	{
		EngineCase::Spawn(owner, uniqifier, objectId, type, Body(type, x, y, z, scriptState));
	}

	void MoveTo(const ky::ClientRef& owner, uint16_t uniqifier, uint16_t objectId, uint32_t type, float x, float y)
	{
		Bits bits;
		bits.u(3, 5).u(32, 2000);
		Sync(bits, uniqifier, objectId, Body(type, x, y, 0.0f, false));
		engine->ParseClonePacket(owner, state_test::Bytes(bits));
	}

	// One working pass: the tick works on every third call.
	void Pass()
	{
		uint64_t frame = engine->worldFrame.load();
		for (int i = 0; i < 6 && engine->worldFrame.load() == frame; ++i)
		{
			engine->Tick();
		}
		ASSERT_EQ(engine->worldFrame.load(), frame + 1);
	}

	// The clone frames the client was sent, decoded, and forgotten.
	std::vector<PackedClones> Clones(const ky::ClientRef& client)
	{
		std::vector<PackedClones> decoded;
		for (const auto& packet : state_test::SentTo(client, kPackedClones))
		{
			decoded.push_back(state_test::DecodeClones(packet));
		}
		state_test::ForgetSent(client);
		return decoded;
	}

	// The commands of one pass's single frame.
	std::vector<CloneCommand> PassCommands(const ky::ClientRef& client)
	{
		state_test::ForgetSent(client);
		uint64_t frame = engine->worldFrame.load();
		Pass();
		auto frames = Clones(client);
		EXPECT_EQ(frames.size(), 1u);
		if (frames.empty())
		{
			return {};
		}
		EXPECT_EQ(frames[0].frameWord, frame << 8 | 3);
		return frames[0].commands;
	}

	// The client's "gameStateNAck" of a frame; with flag 1, of the frames
	// from first to last it lost too.
	void Nack(const ky::ClientRef& client, uint8_t flags, uint64_t frame, uint64_t first = 0, uint64_t last = 0)
	{
		net::Buffer body;
		body.Write<uint8_t>(flags);
		body.Write<uint64_t>(frame);
		if (flags & 1)
		{
			body.Write<uint64_t>(first);
			body.Write<uint64_t>(last);
		}
		body.Seek(0);
		engine->HandleGameStateNAck(client, body);
	}

	// The client's "gameStateAck" of a frame, with no bases and no
	// re-creations.
	void Ack(const ky::ClientRef& client, uint64_t frame)
	{
		net::Buffer body;
		body.Write<uint64_t>(frame);
		body.Write<uint8_t>(0);
		body.Write<uint8_t>(0);
		body.Seek(0);
		engine->HandleGameStateAck(client, body);
	}

	struct SentSync
	{
		uint64_t frame;
		uint64_t base;
		uint64_t entityFrame;
	};
	// The next sync of a's player (0x1111, id 1) that b is sent, a's player
	// moved on from x before each pass: the pass's frame, the sync's base
	// and the entity frame it carried. afterPass is given each pass's frame.
	std::optional<SentSync> NextSyncOfAsPlayer(float& x, const std::function<void(uint64_t)>& afterPass = {})
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (std::chrono::steady_clock::now() < deadline)
		{
			x += 1.0f;
			MoveTo(a, 0x1111, 1, kPlayer, x, 0);
			const uint64_t entityFrame = engine->GetEntityByObjectId(1)->lastFrameUpdate;
			const uint64_t frame = engine->worldFrame.load();
			const auto commands = PassCommands(b);
			if (afterPass)
			{
				afterPass(frame);
			}
			for (const CloneCommand& command : commands)
			{
				if (command.kind == kSync && command.objectId == 1 && command.uniqifier == 0x1111)
				{
					return SentSync{frame, command.baseFrame, entityFrame};
				}
			}
		}
		return std::nullopt;
	}

	static bool HasCreate(const std::vector<CloneCommand>& commands, uint32_t objectId)
	{
		for (const auto& command : commands)
		{
			if (command.kind == kCreate && command.objectId == objectId)
			{
				return true;
			}
		}
		return false;
	}

	std::vector<std::pair<uint32_t, std::string>> drops;

private:
	static std::vector<uint8_t> Body(uint32_t type, float x, float y, float z, bool scriptState)
	{
		return type == kPlayer ? state_test::PlayerPositionBody(x, y, z)
		                       : state_test::VehiclePositionBody(x, y, z, scriptState);
	}
};

TEST(SyncDelay, FollowsDistanceFrustumAndSpecialEntities)
{
	struct Case
	{
		const char* what;
		ky::relevancy::SyncDelayFacts facts;
		uint64_t delay;
	};
	auto facts = [](bool relevant, bool radius, bool special, bool tree, bool frustum, bool player, float distance) {
		return ky::relevancy::SyncDelayFacts{relevant, radius, special, tree, frustum, player, distance};
	};
	const Case cases[] = {
		{"in frustum, no player", facts(true, true, false, true, true, false, 0), 50},
		{"out of frustum, no player", facts(true, true, false, true, false, false, 0), 150},
		{"without a tree", facts(true, true, false, false, false, false, 0), 50},
		{"farther than 500", facts(true, true, false, true, true, true, 250001), 500},
		{"between 250 and 500", facts(true, true, false, true, true, true, 62501), 250},
		{"at 100", facts(true, true, false, true, true, true, 10000), 50},
		{"closer than 35 in frustum", facts(true, true, false, true, true, true, 1224), 12},
		{"closer than 35 out of frustum", facts(true, true, false, true, false, true, 1224), 37},
		{"radius frequency off", facts(true, false, false, true, false, true, 250001), 50},
		{"special and close", facts(true, true, true, true, true, true, 100), 12},
		{"special and far", facts(true, true, true, true, true, true, 250001), 50},
		{"special and close without player", facts(true, true, true, true, true, false, 100), 50},
		{"not relevant", facts(false, true, false, true, false, true, 250001), 50},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(ky::relevancy::SyncDelay(c.facts), c.delay) << c.what;
	}
}

TEST(ViewFrustum, IdentityViewLooksDownNegativeZWithinItsPlanes)
{
	float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	float none[16] = {};
	struct Case
	{
		ky::relevancy::Vec3 at;
		float radius;
		const float (*view)[16];
		bool inside;
	};
	const Case cases[] = {
		{{0, 0, -10}, 0.0f, &identity, true},
		{{0, 0, 10}, 0.0f, &identity, false},
		{{0, 0, 10}, 25.0f, &identity, true},
		{{0, 0, -2000}, 0.0f, &identity, false},
		{{50, 0, -10}, 0.0f, &identity, false},
		{{50, 0, -10}, 20.0f, &identity, true},
		{{0, 0, 0}, 2.5f, &none, true},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(ky::relevancy::IsInViewFrustum(c.at, c.radius, *c.view), c.inside)
		    << c.at.x << " " << c.at.y << " " << c.at.z << " radius " << c.radius;
	}
	EXPECT_EQ(ky::relevancy::FrustumRadius(2), 15.0f);
	EXPECT_EQ(ky::relevancy::FrustumRadius(11), 2.5f);
	EXPECT_EQ(ky::relevancy::FrustumRadius(99), 5.0f);
}

TEST_F(WorldTick, AnotherClientGetsTheTimeThenEachCreationWithItsFollowUp)
{
	Spawn(a, 0x1111, 1, kPlayer, 0, 0);
	Spawn(a, 0x2222, 2, kAutomobile, 10, 0, 0, true);
	Spawn(b, 0x3333, 64, kPlayer, 100, 0);
	state_test::ForgetSent(a);
	auto commands = PassCommands(b);
	auto own = Clones(a);
	ASSERT_EQ(commands.size(), 4u);
	EXPECT_EQ(commands[0].kind, kTime);
	EXPECT_EQ(commands[1].kind, kCreate);
	EXPECT_EQ(commands[1].objectId, 1u);
	EXPECT_EQ(commands[1].type, kPlayer);

	const CloneCommand& car = commands[2];
	EXPECT_EQ(car.kind, kCreate);
	EXPECT_EQ(car.objectId, 2u);
	EXPECT_EQ(car.owner, a->GetNetId());
	EXPECT_EQ(car.type, kAutomobile);
	EXPECT_EQ(car.uniqifier, 0x2222u);
	EXPECT_EQ(car.baseFrame, 0u);
	EXPECT_EQ(car.stamp, uint32_t(commands[0].time));
	EXPECT_FALSE(car.data.empty());

	const CloneCommand& followUp = commands[3];
	EXPECT_EQ(followUp.kind, kSync);
	EXPECT_EQ(followUp.objectId, 2u);
	EXPECT_EQ(followUp.owner, a->GetNetId());
	EXPECT_EQ(followUp.uniqifier, uint32_t(uint16_t(~0x2222)));
	EXPECT_EQ(followUp.baseFrame, 0u);
	EXPECT_EQ(followUp.stamp, car.stamp + 1);
	EXPECT_FALSE(followUp.data.empty());

	// The owner is sent nothing of its own entities.
	ASSERT_EQ(own.size(), 1u);
	EXPECT_FALSE(HasCreate(own[0].commands, 1));
	EXPECT_FALSE(HasCreate(own[0].commands, 2));
	EXPECT_TRUE(HasCreate(own[0].commands, 64));
}

TEST_F(WorldTick, APassSendsRemovalsFirstThenTheTimeThenDueEntitiesInKeyOrder)
{
	Spawn(a, 0x1111, 1, kPlayer, 0, 0);
	Spawn(b, 0x3333, 64, kPlayer, 0, 0);
	for (uint16_t id : {2, 3, 4, 6})
	{
		Spawn(a, uint16_t(0x100 + id), id, kAutomobile, 10, 0);
	}
	ASSERT_TRUE(HasCreate(PassCommands(b), 6));

	// 3 leaves b's scope, 4 is deleted, 5 is new (with script state, which
	// its follow-up carries); of those b has, 2 and 6 are due and a's player
	// is not.
	MoveTo(a, 0x103, 3, kAutomobile, 3000, 3000);
	engine->RemoveClone(a, 4);
	Spawn(a, 0x105, 5, kAutomobile, 10, 0, 0, true);
	{
		auto data = engine->GetClientDataLocked(b);
		for (auto& [key, entry] : data->entitiesToSync)
		{
			const uint32_t id = key >> 16;
			entry.nextSync = id == 2 || id == 6 ? 0 : uint64_t(1) << 62;
		}
	}

	struct Expected
	{
		uint32_t kind;
		uint32_t objectId;
		bool followUp;
	};
	const Expected order[] = {
		{kRemove, 3, false}, {kRemove, 4, false}, {kTime, 0, false}, {kSync, 2, false},
		{kCreate, 5, false}, {kSync, 5, true},    {kSync, 6, false},
	};
	auto commands = PassCommands(b);
	ASSERT_EQ(commands.size(), std::size(order));
	// Removals go in the order of a hash map: the two may come either way.
	if (commands[0].objectId == 4)
	{
		std::swap(commands[0], commands[1]);
	}
	for (size_t i = 0; i < commands.size(); ++i)
	{
		EXPECT_EQ(commands[i].kind, order[i].kind) << i;
		if (order[i].kind != kTime)
		{
			EXPECT_EQ(commands[i].objectId, order[i].objectId) << i;
			const uint32_t uniqifier = 0x100 + order[i].objectId;
			EXPECT_EQ(commands[i].uniqifier, order[i].followUp ? uint16_t(~uniqifier) : uniqifier) << i;
		}
	}
}

TEST_F(WorldTick, RelevancyIsATwoDimensionalDistanceWithinTheDefaultRadius)
{
	Spawn(a, 0x1111, 1, kPlayer, 5000, 5000);
	Spawn(b, 0x3333, 64, kPlayer, 0, 0);
	struct Case
	{
		uint16_t objectId;
		float x, y, z;
		bool relevant;
	};
	const Case cases[] = {
		{2, 423, 0, 0, true},
		{3, 425, 0, 0, false},
		{4, 0, -423, 0, true},
		{5, 0, 423, 900, true},
		{6, -430, 0, 0, false},
	};
	for (const Case& c : cases)
	{
		Spawn(a, uint16_t(0x100 + c.objectId), c.objectId, kAutomobile, c.x, c.y, c.z);
	}
	auto commands = PassCommands(b);
	EXPECT_TRUE(HasCreate(commands, 1)) << "a player is relevant at any distance";
	for (const Case& c : cases)
	{
		EXPECT_EQ(HasCreate(commands, c.objectId), c.relevant) << c.x << ", " << c.y << ", " << c.z;
	}
}

TEST_F(WorldTick, AnEntityLeavingScopeIsRemovedOnceAndAnUnsentOneSilently)
{
	Spawn(a, 0x1111, 1, kPlayer, 0, 0);
	Spawn(a, 0x2222, 2, kAutomobile, 10, 0);
	Spawn(b, 0x3333, 64, kPlayer, 0, 0);
	ASSERT_TRUE(HasCreate(PassCommands(b), 2));

	MoveTo(b, 0x3333, 64, kPlayer, 3000, 3000);
	auto commands = PassCommands(b);
	ASSERT_FALSE(commands.empty());
	EXPECT_EQ(commands[0].kind, kRemove);
	EXPECT_EQ(commands[0].objectId, 2u);
	EXPECT_EQ(commands[0].uniqifier, 0x2222u);
	EXPECT_EQ(commands[0].removeBit, 0u);
	for (const auto& command : PassCommands(b))
	{
		EXPECT_NE(command.kind, kRemove) << "a removal goes out once without automatic resend";
	}
}

TEST_F(WorldTick, ACarItsOwnerLeavesBehindLeavesItsScopeAndItsIdIsMarkedTakenFromIt)
{
	// No other client has a player, so none takes the car over in the pass.
	Spawn(a, 0x1111, 1, kPlayer, 0, 0);
	Spawn(a, 0x2222, 2, kAutomobile, 10, 0);
	MoveTo(a, 0x2222, 2, kAutomobile, 10, 0);
	Pass();
	auto car = engine->GetEntityByObjectId(2);
	ASSERT_TRUE(car);
	{
		std::unique_lock lock(engine->objectIdsLock);
		ASSERT_FALSE(engine->objectIdsStolen.test(2));
	}

	MoveTo(a, 0x1111, 1, kPlayer, 3000, 3000);
	auto commands = PassCommands(a);
	ASSERT_FALSE(commands.empty());
	EXPECT_EQ(commands[0].kind, kRemove);
	EXPECT_EQ(commands[0].objectId, 2u);
	EXPECT_TRUE(car->wantsReassign);
	EXPECT_EQ(car->GetOwner().get(), a.get()) << "a plain car keeps its owner until a client takes it";
	std::unique_lock lock(engine->objectIdsLock);
	EXPECT_TRUE(engine->objectIdsStolen.test(2));
}

TEST_F(WorldTick, AnEmptyListSendsOneFinalFrameAndLongListsCountTheirFrames)
{
	auto empty = ky::sync::MakeCommandList(7);
	state_test::ForgetSent(b);
	ky::sync::RunCommandList(*empty, b);
	auto frames = Clones(b);
	ASSERT_EQ(frames.size(), 1u);
	EXPECT_EQ(frames[0].frameWord, uint64_t(7) << 8 | 3);
	EXPECT_TRUE(frames[0].commands.empty());

	// About 235 removals fill a frame: 700 take three, 60000 more than 128.
	for (size_t count : {700u, 60000u})
	{
		auto list = ky::sync::MakeCommandList(9);
		for (size_t i = 0; i < count; ++i)
		{
			ky::sync::QueueRemoval(*list, engine, uint16_t(1 + i % 8000), uint16_t(i), 0);
		}
		ky::sync::RunCommandList(*list, b);
		frames = Clones(b);
		ASSERT_GE(frames.size(), 3u);
		size_t removals = 0;
		for (size_t i = 0; i < frames.size(); ++i)
		{
			bool final = i + 1 == frames.size();
			EXPECT_EQ(frames[i].frameWord, uint64_t(9) << 8 | ((i + 1) % 128) * 2 | (final ? 1 : 0)) << i;
			removals += frames[i].commands.size();
		}
		EXPECT_EQ(removals, count);
		if (count == 700)
		{
			ASSERT_EQ(frames.size(), 3u);
			EXPECT_EQ(frames[0].frameWord & 0xFF, 2u);
			EXPECT_EQ(frames[1].frameWord & 0xFF, 4u);
			EXPECT_EQ(frames[2].frameWord & 0xFF, 7u);
		}
		else
		{
			ASSERT_GT(frames.size(), 128u);
			EXPECT_EQ(frames[127].frameWord & 0xFF, 0u) << "the 128th frame wraps to number 0";
		}
	}
}

TEST_F(WorldTick, ALongListSendsWhatItsCommandsSendOneByOne)
{
	// Enough creations and syncs in one list to have their tree outputs made
	// on the task pool before it runs; every other car has script state,
	// which its follow-up carries.
	constexpr uint16_t kCars = 300;
	for (uint16_t i = 0; i < kCars; ++i)
	{
		Spawn(a, uint16_t(0x1000 + i), uint16_t(100 + i), kAutomobile, float(i), 0, 0, i % 2 == 0);
	}
	const uint64_t now = 5000;
	auto queue = [&](ky::sync::SyncCommandList& list, uint16_t i, ky::SentFrames& frames) {
		auto entity = engine->GetEntityByObjectId(100 + i);
		ASSERT_TRUE(entity);
		if (i % 3 == 0)
		{
			ky::sync::QueueCreateOrSync(list, engine, entity, frames, kCreate, 0, 0, now, false);
			ky::sync::QueueFollowUpSync(list, engine, entity, now);
		}
		else
		{
			ky::sync::QueueCreateOrSync(list, engine, entity, frames, kSync, 0, 100 + i, now, false);
		}
	};
	auto sentCommands = [&] {
		std::vector<CloneCommand> commands;
		for (const PackedClones& frame : Clones(b))
		{
			for (const CloneCommand& command : frame.commands)
			{
				if (command.kind != kTime)
				{
					commands.push_back(command);
				}
			}
		}
		return commands;
	};

	std::vector<ky::SentFrames> framesTogether(kCars);
	state_test::ForgetSent(b);
	auto list = ky::sync::MakeCommandList(9);
	for (uint16_t i = 0; i < kCars; ++i)
	{
		queue(*list, i, framesTogether[i]);
	}
	ky::sync::RunCommandList(*list, b);
	const std::vector<CloneCommand> together = sentCommands();

	std::vector<ky::SentFrames> framesAlone(kCars);
	std::vector<CloneCommand> alone;
	for (uint16_t i = 0; i < kCars; ++i)
	{
		auto single = ky::sync::MakeCommandList(9);
		queue(*single, i, framesAlone[i]);
		ky::sync::RunCommandList(*single, b);
		for (CloneCommand& command : sentCommands())
		{
			alone.push_back(std::move(command));
		}
	}

	// A follow-up without script state has nothing to send: only the
	// creations of every sixth car have one.
	ASSERT_EQ(together.size(), size_t(kCars + (kCars + 5) / 6));
	ASSERT_EQ(alone.size(), together.size());
	for (size_t i = 0; i < together.size(); ++i)
	{
		EXPECT_EQ(together[i].kind, alone[i].kind) << i;
		EXPECT_EQ(together[i].objectId, alone[i].objectId) << i;
		EXPECT_EQ(together[i].uniqifier, alone[i].uniqifier) << i;
		EXPECT_EQ(together[i].owner, alone[i].owner) << i;
		EXPECT_EQ(together[i].stamp, alone[i].stamp) << i;
		EXPECT_FALSE(together[i].data.empty()) << i;
		EXPECT_EQ(together[i].data, alone[i].data) << i;
	}
	for (uint16_t i = 0; i < kCars; ++i)
	{
		EXPECT_EQ(framesTogether[i].sent, i % 3 == 0 ? 0u : 100u + i) << i;
		EXPECT_EQ(framesTogether[i].sent, framesAlone[i].sent) << i;
	}
}

// The pass's walks over its clients look some clients ahead of the one they
// serve: however many clients there are (fewer than it looks ahead, about
// as many, many more, some of them with a player), each is sent its one
// final frame of the pass.
TEST_F(WorldTick, EveryClientOfAPassIsSentOneFrameHoweverManyThereAre)
{
	std::vector<ky::ClientRef> clients{a, b};
	for (size_t want : {3u, 9u, 40u})
	{
		while (clients.size() < want)
		{
			const uint32_t slot = uint32_t(clients.size());
			clients.push_back(state_test::MakeClient(*instance, slot, "c" + std::to_string(slot)));
			if (slot % 3 == 0)
			{
				Spawn(clients.back(), uint16_t(0x3000 + slot), uint16_t(300 + slot), kPlayer, float(slot), 0);
			}
		}
		for (const ky::ClientRef& client : clients)
		{
			state_test::ForgetSent(client);
		}
		const uint64_t frame = engine->worldFrame.load();
		Pass();
		for (size_t i = 0; i < clients.size(); ++i)
		{
			auto frames = Clones(clients[i]);
			ASSERT_EQ(frames.size(), 1u) << want << " clients, client " << i;
			EXPECT_EQ(frames[0].frameWord, frame << 8 | 3) << want << " clients, client " << i;
		}
	}
}

// A run writes each owner's net id, and it keeps owners it met for the
// entities after them: more owners than it keeps at once (32), some met
// again after others took their place, and every count it took is let go
// when it ends, as is none on the client it sent to.
TEST_F(WorldTick, ARunLetsGoOfEveryOwnerItHeldAndOfItsClient)
{
	constexpr uint32_t kOwners = 40;
	std::vector<ky::ClientRef> owners;
	for (uint32_t i = 0; i < kOwners; ++i)
	{
		owners.push_back(state_test::MakeClient(*instance, 2 + i, "owner" + std::to_string(i)));
		Spawn(owners.back(), uint16_t(0x2000 + i), uint16_t(200 + i), kAutomobile, float(i), 0);
	}
	std::vector<uint32_t> counts;
	for (const ky::ClientRef& owner : owners)
	{
		counts.push_back(owner.use_count());
	}
	const uint32_t receiverCount = b.use_count();

	std::vector<ky::SentFrames> frames(2 * kOwners);
	state_test::ForgetSent(b);
	auto list = ky::sync::MakeCommandList(9);
	// Each owner twice, the second round after all the others.
	for (uint32_t i = 0; i < 2 * kOwners; ++i)
	{
		auto entity = engine->GetEntityByObjectId(uint16_t(200 + i % kOwners));
		ASSERT_TRUE(entity);
		ky::sync::QueueCreateOrSync(*list, engine, entity, frames[i], kSync, 0, 10, 5000, false);
	}
	ky::sync::RunCommandList(*list, b);

	std::vector<uint32_t> written;
	for (const PackedClones& frame : Clones(b))
	{
		for (const CloneCommand& command : frame.commands)
		{
			if (command.kind == kSync)
			{
				written.push_back(command.owner);
			}
		}
	}
	ASSERT_EQ(written.size(), size_t(2 * kOwners));
	for (uint32_t i = 0; i < 2 * kOwners; ++i)
	{
		EXPECT_EQ(written[i], owners[i % kOwners]->GetNetId()) << i;
	}
	for (uint32_t i = 0; i < kOwners; ++i)
	{
		EXPECT_EQ(owners[i].use_count(), counts[i]) << i;
	}
	EXPECT_EQ(b.use_count(), receiverCount);
}

// The clients of one pass that ask an entity for the same output share the
// one the first of them made; a sync parsed after it is in the output of
// the lists that run after the parse, even in the same frame.
TEST_F(WorldTick, ClientsShareAPasssTreeOutputUntilTheTreeTakesASync)
{
	Spawn(a, 0x2222, 2, kAutomobile, 10, 0);
	auto entity = engine->GetEntityByObjectId(2);
	ASSERT_TRUE(entity);
	auto sentData = [&](const ky::ClientRef& client) {
		std::vector<uint8_t> data;
		for (const PackedClones& frame : Clones(client))
		{
			for (const CloneCommand& command : frame.commands)
			{
				if (command.kind == kSync && command.objectId == 2)
				{
					data = command.data;
				}
			}
		}
		return data;
	};
	auto syncTo = [&](const ky::ClientRef& client, uint64_t frame) {
		state_test::ForgetSent(client);
		ky::SentFrames frames;
		auto list = ky::sync::MakeCommandList(frame);
		ky::sync::QueueCreateOrSync(*list, engine, entity, frames, kSync, 0, 1, 5000, false);
		ky::sync::RunCommandList(*list, client);
		return sentData(client);
	};

	const std::vector<uint8_t> first = syncTo(b, 40);
	ASSERT_FALSE(first.empty());
	EXPECT_EQ(entity->passOutput.ready.load(), 41u) << "the first list kept its output";
	const uint8_t* kept = entity->passOutput.data;
	EXPECT_EQ(syncTo(b, 40), first);
	EXPECT_EQ(entity->passOutput.data, kept) << "the second list took the kept output";

	MoveTo(a, 0x2222, 2, kAutomobile, 300, 0);
	const std::vector<uint8_t> moved = syncTo(b, 40);
	EXPECT_NE(moved, first) << "a list after the sync wrote the tree as it is now";
	EXPECT_EQ(syncTo(b, 41), moved);
}

TEST_F(WorldTick, ANackOfAFrameTheClientWasNeverSentDropsIt)
{
	Spawn(a, 0x1111, 1, kPlayer, 0, 0);
	Spawn(b, 0x3333, 64, kPlayer, 0, 0);
	uint64_t frame = engine->worldFrame.load();
	Pass();

	struct Case
	{
		const char* what;
		uint8_t flags;
		uint64_t frame;
		uint64_t first;
		uint64_t last;
		const char* drop;
	};
	const Case cases[] = {
		{"held frame, no range", 0, frame, 0, 0, nullptr},
		{"range of held frames", 1, frame, frame, frame, nullptr},
		{"range past what was sent", 1, frame, frame, frame + 2, "Timed out after 60 seconds (1, 2)"},
		{"range from frame 0", 1, frame, 0, frame, "Timed out after 60 seconds (1, 1)"},
		{"frame never sent", 0, frame + 5, 0, 0, "Timed out after 60 seconds (2)"},
	};
	for (const Case& c : cases)
	{
		drops.clear();
		Nack(b, c.flags, c.frame, c.first, c.last);
		if (c.drop)
		{
			ASSERT_EQ(drops.size(), 1u) << c.what;
			EXPECT_EQ(drops[0].first, b->GetNetId());
			EXPECT_EQ(drops[0].second, c.drop) << c.what;
		}
		else
		{
			EXPECT_TRUE(drops.empty()) << c.what;
		}
	}
}

TEST_F(WorldTick, ANackedCreationIsSentAgain)
{
	Spawn(a, 0x1111, 1, kPlayer, 0, 0);
	Spawn(b, 0x3333, 64, kPlayer, 0, 0);
	uint64_t frame = engine->worldFrame.load();
	ASSERT_TRUE(HasCreate(PassCommands(b), 1));
	EXPECT_FALSE(HasCreate(PassCommands(b), 1));

	Nack(b, 1, frame, frame, frame);
	EXPECT_TRUE(drops.empty());
	EXPECT_TRUE(HasCreate(PassCommands(b), 1));
}

// A client back from a stall names frames that its history's bytes no
// longer hold: it is sent its scope afresh, not dropped. With no bytes for
// history a client holds the newest frame alone.
TEST_F(WorldTick, ANackOfFramesPrunedFromTheHistorySendsTheScopeAfresh)
{
	instance->Run({"set", "tandem_frameHistoryBytes", "0"});
	Spawn(a, 0x1111, 1, kPlayer, 0, 0);
	Spawn(a, 0x2222, 2, kAutomobile, 10, 0);
	Spawn(b, 0x3333, 64, kPlayer, 0, 0);
	ASSERT_TRUE(HasCreate(PassCommands(b), 2));
	MoveTo(b, 0x3333, 64, kPlayer, 3000, 3000);
	const uint64_t lost = engine->worldFrame.load();
	auto commands = PassCommands(b);
	ASSERT_FALSE(commands.empty());
	ASSERT_EQ(commands[0].kind, kRemove);
	for (int i = 0; i < 3; ++i)
	{
		for (const auto& command : PassCommands(b))
		{
			ASSERT_NE(command.kind, kCreate);
			ASSERT_NE(command.kind, kRemove);
		}
	}
	const uint64_t newest = engine->worldFrame.load() - 1;
	ASSERT_FALSE(engine->GetClientData(b)->frameStates.Contains(lost));
	ASSERT_TRUE(engine->GetClientData(b)->frameStates.Contains(newest));

	Nack(b, 1, newest, lost, newest - 1);
	EXPECT_TRUE(drops.empty());
	commands = PassCommands(b);
	EXPECT_TRUE(HasCreate(commands, 1)) << "a's player, in scope, is created anew";
	EXPECT_FALSE(HasCreate(commands, 64)) << "b's own player is not";
	ASSERT_FALSE(commands.empty());
	EXPECT_EQ(commands[0].kind, kRemove) << "the car's removal, in a lost frame, goes again";
	EXPECT_EQ(commands[0].objectId, 2u);
	EXPECT_EQ(commands[0].uniqifier, 0x2222u);

	// So does a frame of its own that is pruned; one never sent still drops.
	for (const auto& [frame, drop] : {std::pair{lost + 1, ""}, std::pair{newest + 50, "Timed out after 60 seconds (2)"}})
	{
		drops.clear();
		Nack(b, 0, frame);
		if (*drop)
		{
			ASSERT_EQ(drops.size(), 1u) << frame;
			EXPECT_EQ(drops[0].second, drop);
		}
		else
		{
			EXPECT_TRUE(drops.empty()) << frame;
			EXPECT_TRUE(HasCreate(PassCommands(b), 1)) << frame;
		}
	}
	instance->Run({"set", "tandem_frameHistoryBytes", "1048576"});
}

TEST_F(WorldTick, AMessageForAnEntityWithoutAnOwnerReachesTheClientThatTakesItOverOnce)
{
	ASSERT_TRUE(ky::RegisterRpcNatives(instance, RPC_FIXTURE));
	constexpr uint32_t kRpcNative = ky::HashName("msgRpcNative", ky::NameCase::AsWritten);
	// Only b has the car in scope, so only b can take it over.
	Spawn(a, 0x1111, 1, kPlayer, 5000, 0);
	Spawn(a, 0x2222, 2, kAutomobile, 1, 0);
	Spawn(b, 0x3333, 64, kPlayer, 0, 0);
	Pass();
	auto car = engine->GetEntityByObjectId(2);
	ASSERT_TRUE(car);
	{
		std::unique_lock lock(car->ownerLock);
		car->owner = ky::ClientWeakRef();
	}
	std::string text = "x";
	const int32_t handle = engine->MakeScriptHandle(car);
	state_test::CallNative("SET_TEST_ENTITY_VALUE", {uint64_t(uint32_t(handle)), 42, state_test::FloatArgument(1.5f), 1,
	                                                 uint64_t(text.c_str()), state_test::FloatArgument(1),
	                                                 state_test::FloatArgument(2), state_test::FloatArgument(3)});
	state_test::ForgetSent(a);
	state_test::ForgetSent(b);

	// b takes the car over, but the message waits until b confirms it with
	// a sync of its own; b's next pass sends it.
	Pass();
	ASSERT_EQ(car->GetOwner().get(), b.get());
	EXPECT_TRUE(state_test::SentTo(b, kRpcNative).empty());
	MoveTo(b, 0x2222, 2, kAutomobile, 2, 0);
	Pass();
	Pass();
	EXPECT_EQ(state_test::SentTo(b, kRpcNative).size(), 1u);
	EXPECT_TRUE(state_test::SentTo(a, kRpcNative).empty());
}

TEST_F(WorldTick, ASyncIsDeltaEncodedAgainstTheFrameSentBeforeAndANackPutsTheBaseBack)
{
	Spawn(a, 0x1111, 1, kPlayer, 0, 0);
	Spawn(b, 0x3333, 64, kPlayer, 0, 0);
	ASSERT_TRUE(HasCreate(PassCommands(b), 1));

	float x = 0.0f;
	auto nextSync = [&] { return NextSyncOfAsPlayer(x); };
	const auto first = nextSync();
	ASSERT_TRUE(first);
	EXPECT_EQ(first->base, 0u);
	const auto second = nextSync();
	ASSERT_TRUE(second);
	EXPECT_NE(second->entityFrame, first->entityFrame);
	EXPECT_EQ(second->base, first->entityFrame);

	// Losing the second sync's frame puts the base back to the one it had.
	Nack(b, 1, second->frame, second->frame, second->frame);
	EXPECT_TRUE(drops.empty());
	const auto third = nextSync();
	ASSERT_TRUE(third);
	EXPECT_EQ(third->base, first->entityFrame);
}

TEST_F(WorldTick, WithAutomaticResendACreationRepeatsUntilAcknowledged)
{
	instance->Run({"set", "tandem_automaticResend", "true"});
	Spawn(a, 0x1111, 1, kPlayer, 0, 0);
	Spawn(b, 0x3333, 64, kPlayer, 0, 0);
	EXPECT_TRUE(HasCreate(PassCommands(b), 1));
	EXPECT_TRUE(HasCreate(PassCommands(b), 1));

	Bits ack;
	ack.u(3, 1).u(13, 1).u(16, 0x1111);
	engine->ParseAckPacket(b, state_test::Bytes(ack));
	EXPECT_FALSE(HasCreate(PassCommands(b), 1));
	instance->Run({"set", "tandem_automaticResend", "false"});
}

// With automatic resend an acknowledgement of a pruned frame cannot move a
// delta base on: the next syncs go as full states.
TEST_F(WorldTick, AnAcknowledgementOfAPrunedFrameSendsFullStates)
{
	instance->Run({"set", "tandem_automaticResend", "true"});
	instance->Run({"set", "tandem_frameHistoryBytes", "0"});
	Spawn(a, 0x1111, 1, kPlayer, 0, 0);
	Spawn(b, 0x3333, 64, kPlayer, 0, 0);
	ASSERT_TRUE(HasCreate(PassCommands(b), 1));
	Bits created;
	created.u(3, 1).u(13, 1).u(16, 0x1111);
	engine->ParseAckPacket(b, state_test::Bytes(created));

	// Each pass acknowledged right after it, while its frame is held.
	float x = 0.0f;
	auto nextSync = [&] { return NextSyncOfAsPlayer(x, [&](uint64_t frame) { Ack(b, frame); }); };
	ASSERT_TRUE(nextSync());
	const auto delta = nextSync();
	ASSERT_TRUE(delta);
	ASSERT_NE(delta->base, 0u);

	// A pass left unacknowledged is pruned by the next.
	const uint64_t pruned = engine->worldFrame.load();
	Pass();
	Pass();
	ASSERT_TRUE(engine->GetClientData(b)->frameStates.WasPruned(pruned));
	Ack(b, pruned);
	EXPECT_TRUE(drops.empty());
	const auto full = nextSync();
	ASSERT_TRUE(full);
	EXPECT_EQ(full->base, 0u);
	instance->Run({"set", "tandem_frameHistoryBytes", "1048576"});
	instance->Run({"set", "tandem_automaticResend", "false"});
}

TEST_F(WorldTick, AnAcknowledgedFrameIsForgotten)
{
	instance->Run({"set", "tandem_automaticResend", "true"});
	Spawn(a, 0x1111, 1, kPlayer, 0, 0);
	Spawn(b, 0x3333, 64, kPlayer, 0, 0);
	uint64_t frame = engine->worldFrame.load();
	Pass();
	auto data = engine->GetClientData(b);
	ASSERT_TRUE(data->frameStates.Contains(frame));

	Ack(b, frame);
	EXPECT_FALSE(data->frameStates.Contains(frame));
	instance->Run({"set", "tandem_automaticResend", "false"});
}
}
