// The rdr3 build's network game events through the engine's registered
// handler and its V2 decision: the gated and blocked kinds, the kinds it
// parses and offers to scripts (the sender's net id as text and the
// record's map), a cancel, replies and kinds it does not know, and the
// weapon hit's list from the targets' rdr3 players.

#include "NetGameEventCase.h"
#include "Rdr3TestSupport.h"

#include "stateengine/src/events/NetGameEvents.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/core/StateSettings.h"
#include "stateengine/src/sync/SyncTreeBase.h"

#include <msgpack.hpp>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using sync_test::Bits;
using state_test::ScopedSetting;

using Rdr3NetGameEvents = state_test::NetGameEventCase;

constexpr uint16_t kWeaponDamage = 6;
constexpr uint16_t kRespawnPlayerPed = 11;
constexpr uint16_t kExplosion = 15;
constexpr uint16_t kEndLoot = 147;
constexpr uint32_t kExplosionHash = 0xfa3abe0e;
constexpr uint32_t kEndLootHash = 0x00890e8c;
constexpr uint32_t kRespawnPlayerPedHash = 0xbd1355c7;

std::vector<uint8_t> EndLootBody()
{
	return state_test::Bytes(Bits().u(13, 4000).b(1).b(0).u(3, 6));
}

// [sender text, map] of a recorded script event.
struct ScriptArguments
{
	std::string sender;
	std::map<std::string, msgpack::object> fields;
	msgpack::object_handle handle;
};

ScriptArguments Arguments(const std::string& payload)
{
	ScriptArguments out;
	out.handle = msgpack::unpack(payload.data(), payload.size());
	auto arguments = out.handle.get().as<std::vector<msgpack::object>>();
	EXPECT_EQ(arguments.size(), 2u);
	if (arguments.size() == 2)
	{
		EXPECT_EQ(arguments[0].type, msgpack::type::STR) << "the sender's id is text";
		out.sender = arguments[0].as<std::string>();
		out.fields = arguments[1].as<std::map<std::string, msgpack::object>>();
	}
	return out;
}

// Types 44, 45 and 57 follow their settings whatever the reply flag says;
// 61 never goes. By default 44 and 45 are relayed and 57 is not.
TEST_F(Rdr3NetGameEvents, GatedAndBlockedKinds)
{
	auto& settings = ky::g_stateSettings;
	struct Case
	{
		uint16_t type;
		bool* setting;
		bool byDefault;
	};
	const Case cases[] = {
		{44, &settings.networkedScriptEntityStates, true},
		{45, &settings.networkedSounds, true},
		{57, &settings.networkedPhoneExplosions, false},
		{61, nullptr, false},
	};
	for (const Case& row : cases)
	{
		for (bool reply : {false, true})
		{
			state_test::ForgetSent(b);
			Send(a, {{Id(b)}, row.type, reply, {1, 2}});
			EXPECT_EQ(Received(b).size(), row.byDefault ? 1u : 0u) << row.type << " reply " << reply;
			if (row.setting)
			{
				ScopedSetting flipped(*row.setting, !row.byDefault);
				state_test::ForgetSent(b);
				Send(a, {{Id(b)}, row.type, reply, {1, 2}});
				EXPECT_EQ(Received(b).size(), row.byDefault ? 0u : 1u) << row.type << " flipped, reply " << reply;
			}
		}
	}
	EXPECT_TRUE(triggered.empty());
}

// The setting is read when the decision runs, not when it is made.
TEST_F(Rdr3NetGameEvents, TheGateReadsItsSettingWhenItRuns)
{
	net::Buffer message = state_test::Framed({{Id(b)}, 57, false, {1}});
	message.Read<uint8_t>();
	message.Read<uint16_t>();
	auto decision = engine->HandleNetGameEvent(a, {Id(b)}, message);
	ASSERT_TRUE(decision);
	ScopedSetting on(ky::g_stateSettings.networkedPhoneExplosions, true);
	EXPECT_TRUE(decision());
}

TEST_F(Rdr3NetGameEvents, AnExplosionReachesScriptsWithTheSendersIdAsText)
{
	Bits body;
	body.u(16, 1).u(13, 2).u(13, 3).u(13, 4).b(1).u(6, 5);
	Send(a, {{Id(b)}, kExplosion, false, state_test::Bytes(body)});
	EXPECT_EQ(Received(b).size(), 1u) << "no handler cancelled it";
	ASSERT_EQ(triggered.size(), 1u);
	EXPECT_EQ(triggered[0].first, "explosionEvent");
	ScriptArguments arguments = Arguments(triggered[0].second);
	EXPECT_EQ(arguments.sender, std::to_string(Id(a)));
	EXPECT_EQ(arguments.fields.size(), 35u);
	EXPECT_EQ(arguments.fields["ownerNetId"].as<int>(), 3);
	EXPECT_EQ(arguments.fields["explosionType"].as<int>(), -5);
	EXPECT_EQ(arguments.fields["posZ256"].as<int>(), 0) << "f274 clear: no wide position";
}

// A cancel drops the event for every target of it.
TEST_F(Rdr3NetGameEvents, ACancelDropsTheEventForEveryTarget)
{
	ky::ClientRef d = state_test::MakeClient(*instance, 3, "d");
	state_test::ForgetSent(d);
	cancelEvent = "endLootEvent";
	Send(a, {{Id(b), Id(d)}, kEndLoot, false, EndLootBody()});
	ASSERT_EQ(triggered.size(), 1u);
	EXPECT_TRUE(Received(b).empty());
	EXPECT_TRUE(Received(d).empty());

	cancelEvent.clear();
	Send(a, {{Id(b), Id(d)}, kEndLoot, false, EndLootBody()});
	EXPECT_EQ(Received(b).size(), 1u);
	EXPECT_EQ(Received(d).size(), 1u);
}

// Replies: only weapon damage and respawn have reply records; a reply of
// another parsed kind goes on unexamined, as do kinds the table lacks
// (gta5's give-weapon number among them).
TEST_F(Rdr3NetGameEvents, RepliesAndUnknownKinds)
{
	struct Case
	{
		uint16_t type;
		bool reply;
		const char* event;
	};
	const Case cases[] = {
		{kExplosion, true, nullptr},
		{kEndLoot, true, nullptr},
		{12, false, nullptr},
		{17, false, nullptr},
		{4, false, nullptr},
		{kWeaponDamage, true, "weaponDamageReply"},
		{kRespawnPlayerPed, true, "respawnPlayerPedReply"},
	};
	for (const Case& row : cases)
	{
		triggered.clear();
		state_test::ForgetSent(b);
		Send(a, {{Id(b)}, row.type, row.reply, {0x80, 0, 0, 0, 0, 0, 0, 0}});
		EXPECT_EQ(Received(b).size(), 1u) << row.type;
		if (row.event)
		{
			ASSERT_EQ(triggered.size(), 1u) << row.type;
			EXPECT_EQ(triggered[0].first, row.event);
		}
		else
		{
			EXPECT_TRUE(triggered.empty()) << row.type;
		}
	}
}

// A legacy end-loot event whose length is 0 is dropped without a script
// event; over V2 one data byte is offered with its fields at zero.
TEST_F(Rdr3NetGameEvents, EmptyLegacyDataDropsAndShortV2DataIsOffered)
{
	Send(a, {{Id(b)}, kEndLoot, false, {}});
	EXPECT_TRUE(Received(b).empty());
	EXPECT_TRUE(triggered.empty());

	ky::NetGameEventV2Record loot;
	loot.eventNameHash = kEndLootHash;
	const uint8_t oneByte[] = {0xFF};
	loot.data = oneByte;
	auto decision = engine->HandleNetGameEventV2(a, {Id(b)}, loot);
	ASSERT_TRUE(decision);
	EXPECT_TRUE(decision());
	ASSERT_EQ(triggered.size(), 1u);
	EXPECT_EQ(triggered[0].first, "endLootEvent");
	ScriptArguments arguments = Arguments(triggered[0].second);
	EXPECT_EQ(arguments.fields["targetId"].as<uint32_t>(), 0u);
	EXPECT_FALSE(arguments.fields["f58"].as<bool>());
	EXPECT_EQ(arguments.fields["f60"].as<uint32_t>(), 0u);
}

// V2 keys: the name hash; the respawn reply is the first byte's top bit,
// false without data; the blocked kind's hash is never relayed.
TEST_F(Rdr3NetGameEvents, V2ByNameHash)
{
	struct Case
	{
		std::vector<uint8_t> data;
		bool failed;
	};
	for (const Case& row : {Case{{}, false}, Case{{0x80}, true}, Case{{0x7F, 0xFF}, false}})
	{
		triggered.clear();
		ky::NetGameEventV2Record reply;
		reply.eventNameHash = kRespawnPlayerPedHash;
		reply.isReply = true;
		reply.data = row.data;
		auto decision = engine->HandleNetGameEventV2(a, {Id(b)}, reply);
		ASSERT_TRUE(decision);
		EXPECT_TRUE(decision());
		ASSERT_EQ(triggered.size(), 1u);
		EXPECT_EQ(triggered[0].first, "respawnPlayerPedReply");
		EXPECT_EQ(Arguments(triggered[0].second).fields["respawnFailedResult"].as<bool>(), row.failed);
	}

	cancelEvent = "explosionEvent";
	ky::NetGameEventV2Record explosion;
	explosion.eventNameHash = kExplosionHash;
	auto cancelled = engine->HandleNetGameEventV2(a, {Id(b)}, explosion);
	ASSERT_TRUE(cancelled);
	EXPECT_FALSE(cancelled());

	ky::NetGameEventV2Record blocked;
	blocked.eventNameHash = 0xec406753;
	blocked.isReply = true;
	auto never = engine->HandleNetGameEventV2(a, {Id(b)}, blocked);
	ASSERT_TRUE(never);
	EXPECT_FALSE(never());
	ky::NetGameEventV2Record unknown;
	unknown.eventNameHash = 0x6c7ed2e7;
	EXPECT_FALSE(engine->HandleNetGameEventV2(a, {Id(b)}, unknown)) << "no request control here";
}

// Damage type 3 without an action result names no hit entity: the list is
// the targets' rdr3 players, in target order.
TEST_F(Rdr3NetGameEvents, AWeaponHitListsTheTargetsPlayers)
{
	auto player = engine->CreateEntityFromTree(state_test::kRdr3Player, ky::sync::MakeSyncTree(state_test::kRdr3Player));
	{
		auto data = engine->GetClientData(b);
		std::unique_lock lock(data->playerEntityLock);
		data->playerEntity = player;
	}
	Send(a, {{Id(b)}, kWeaponDamage, false, state_test::Bytes(Bits().u(2, 3).zeros(30))});
	ASSERT_EQ(triggered.size(), 1u);
	EXPECT_EQ(triggered[0].first, "weaponDamageEvent");
	ScriptArguments arguments = Arguments(triggered[0].second);
	EXPECT_EQ(arguments.fields["hitGlobalId"].as<uint32_t>(), player->objectId);
	EXPECT_EQ(arguments.fields["hitGlobalIds"].as<std::vector<uint32_t>>(), std::vector<uint32_t>{player->objectId});
}
}
