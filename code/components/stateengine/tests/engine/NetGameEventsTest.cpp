// The relay of network game events through the engine's registered
// handler: targets, buckets, the size limit, the setting kinds, script
// events and their cancel, V2 decisions, and the request-control filter.

#include "NetGameEventCase.h"
#include "StateTestSupport.h"

#include "stateengine/src/events/NetGameEventKinds.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/events/NetGameEvents.h"
#include "stateengine/src/events/Rdr3NetEventRecords.h"
#include "stateengine/src/entities/RequestControlFilter.h"
#include "stateengine/src/core/StateSettings.h"

#include "Hashing.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "stateengine/src/sync/DataNodes.h"
#include "stateengine/src/sync/SyncTreeBase.h"

#include <msgpack.hpp>

#include <cstring>

namespace
{
using sync_test::Bits;

using NetGameEvents = state_test::NetGameEventCase;
using state_test::EventMessage;
using state_test::Framed;
using state_test::ScopedSetting;
using state_test::kNetGameEvent;

// A give-weapon body whose ammo reads back as -5: the 15 bits hold the amount 5 and the set bit
// after them makes it negative. The 32-bit word is the weapon hash the first test looks for in the
// script event's record.
std::vector<uint8_t> GiveWeaponBody()
{
	return state_test::Bytes(Bits().u(13, 5).u(32, 0xF4A0EF99).b(1).u(15, 5).b(1));
}

// Lists b twice and c once. b must get one copy, c none because it is in bucket 1, and the sender
// none because it is not listed.
TEST_F(NetGameEvents, ReachesEachTargetOfTheBucketOnce)
{
	Send(a, {{Id(b), Id(c), Id(b)}, 12, false, GiveWeaponBody()});
	auto atB = Received(b);
	ASSERT_EQ(atB.size(), 1u);
	EXPECT_TRUE(Received(c).empty());
	EXPECT_TRUE(Received(a).empty());

	net::Buffer sent = Framed({{Id(b), Id(c), Id(b)}, 12, false, GiveWeaponBody()});
	// The relayed packet drops the target list, so the comparison starts behind it: 4 bytes of
	// type, 1 of count and 3 * 2 of targets put the rest at offset 11. The relay writes its own
	// head of 6 bytes, the type and the sender's net id, and everything from the event id on must
	// follow unchanged.
	const size_t restOffset = 4 + 1 + 3 * 2;
	std::vector<uint8_t> rest(sent.GetBuffer() + restOffset, sent.GetBuffer() + sent.GetLength());
	ASSERT_EQ(atB[0].size(), 6 + rest.size());
	uint16_t source = 0;
	std::memcpy(&source, atB[0].data() + 4, 2);
	EXPECT_EQ(source, Id(a));
	EXPECT_EQ(std::vector<uint8_t>(atB[0].begin() + 6, atB[0].end()), rest);

	// Three listed targets still raise one script event. Its arguments are the sender's net id as
	// a string and a map of the decoded fields.
	ASSERT_EQ(triggered.size(), 1u);
	EXPECT_EQ(triggered[0].first, "giveWeaponEvent");
	auto handle = msgpack::unpack(triggered[0].second.data(), triggered[0].second.size());
	auto arguments = handle.get().as<std::vector<msgpack::object>>();
	ASSERT_EQ(arguments.size(), 2u);
	EXPECT_EQ(arguments[0].as<std::string>(), std::to_string(Id(a)));
	auto record = arguments[1].as<std::map<std::string, msgpack::object>>();
	EXPECT_EQ(record["ammo"].as<int>(), -5);
	// The hash has its top bit set, so the script sees it as a negative 32-bit number; the cast
	// gives the expected value the same sign.
	EXPECT_EQ(record["weaponType"].as<int32_t>(), int32_t(0xF4A0EF99));
}

TEST_F(NetGameEvents, ACancelStopsTheForward)
{
	// The cancelled event is still recorded, so a count of one in triggered shows that the handler
	// was asked and that its answer held the relay back.
	cancelEvent = "giveWeaponEvent";
	Send(a, {{Id(b)}, 12, false, GiveWeaponBody()});
	EXPECT_TRUE(Received(b).empty());
	ASSERT_EQ(triggered.size(), 1u);
}

// Kind 12 has a row for the event but none for its reply (EveryRow checks that the lookup gives
// null), so a reply passes to its targets without being decoded or shown to scripts.
TEST_F(NetGameEvents, AReplyOfAScriptKindGoesAtOnce)
{
	Send(a, {{Id(b)}, 12, true, GiveWeaponBody()});
	EXPECT_EQ(Received(b).size(), 1u);
	EXPECT_TRUE(triggered.empty());
}

TEST_F(NetGameEvents, EmptyDataOfAScriptKindIsDropped)
{
	// Kind 16 raises fireEvent, but with no data there is nothing to decode: the message ends
	// here, with neither a script event nor a relay.
	Send(a, {{Id(b)}, 16, false, {}});
	EXPECT_TRUE(Received(b).empty());
	EXPECT_TRUE(triggered.empty());
}

TEST_F(NetGameEvents, SizeLimitAndSelfTargets)
{
	// 4 + 1 + 2 + 7 header bytes: 1530 bytes of padding make 1544.
	Send(a, {{Id(b), Id(a)}, 0, false, {}, 1544 - 4 - 1 - 4 - 7});
	EXPECT_EQ(Received(b).size(), 1u);
	EXPECT_EQ(Received(a).size(), 1u) << "a sender that lists itself gets its event";
	// With a single target the padding is 1531 and the whole message 1545 bytes, one more than the
	// size that passed above. Nothing clears the record between the sends, so b's count staying at
	// 1 means this one was dropped.
	Send(a, {{Id(b)}, 0, false, {}, 1545 - 4 - 1 - 2 - 7});
	EXPECT_EQ(Received(b).size(), 1u);
	// A target list that does not fit is dropped.
	net::Buffer cut;
	cut.Write<uint32_t>(kNetGameEvent);
	// The count promises three targets, 6 bytes, while only 2 follow. Framed always writes a
	// matching count, so this message is built by hand and given to the handler function directly,
	// with the read position set behind the type as Framed does.
	cut.Write<uint8_t>(3);
	cut.Write<uint16_t>(Id(b));
	cut.Seek(4);
	ky::HandleNetGameEventPacket(*engine, instance->GetComponent<ky::ClientRegistry>().GetRef(), a, cut);
	EXPECT_EQ(Received(b).size(), 1u);
}

TEST_F(NetGameEvents, SettingKinds)
{
	// One row sets a single switch and tells whether the kind then reaches b. Kind 66 is paired
	// with a switch that is on to show that it stays blocked all the same.
	struct Case
	{
		uint16_t kind;
		bool* setting;
		bool value;
		bool reaches;
	};
	auto& settings = ky::g_stateSettings;
	const Case cases[] = {
		{61, &settings.networkedPhoneExplosions, false, false},
		{61, &settings.networkedPhoneExplosions, true, true},
		{51, &settings.networkedSounds, true, true},
		{51, &settings.networkedSounds, false, false},
		{50, &settings.networkedScriptEntityStates, false, false},
		{66, &settings.networkedSounds, true, false},
	};
	for (const Case& row : cases)
	{
		// The guard lives for one row, so each switch is back at its old value before the next row
		// starts. The check of the default after the loop depends on this, since one row turns
		// phone explosions on.
		ScopedSetting guard(*row.setting, row.value);
		// A switch governs replies as well as events, unlike the script kinds, where a reply may
		// have another row or none.
		for (bool reply : {false, true})
		{
			state_test::ForgetSent(b);
			Send(a, {{Id(b)}, row.kind, reply, {1, 2}});
			EXPECT_EQ(Received(b).size(), row.reaches ? 1u : 0u) << "kind " << row.kind << " reply " << reply;
		}
	}
	EXPECT_FALSE(settings.networkedPhoneExplosions) << "phone explosions are off by default";
}

// The V2 form names an event by hash and returns a callable that decides on the relay. A hash with
// a row gives a callable to run, true to relay and false to block; a hash without one gives an
// empty callable, which tests as false.
TEST_F(NetGameEvents, V2DecisionsByHash)
{
	ky::NetGameEventV2Record fire;
	// The hash of the fireEvent row, kind 16 in the older form. The record carries no data, yet
	// the script event is raised, with a list holding one empty list as its second argument.
	fire.eventNameHash = 0xeb59af4a;
	auto decision = engine->HandleNetGameEventV2(a, {Id(b)}, fire);
	ASSERT_TRUE(decision);
	EXPECT_TRUE(decision());
	ASSERT_EQ(triggered.size(), 1u);
	EXPECT_EQ(triggered[0].first, "fireEvent");
	auto handle = msgpack::unpack(triggered[0].second.data(), triggered[0].second.size());
	auto arguments = handle.get().as<std::vector<msgpack::object>>();
	ASSERT_EQ(arguments.size(), 2u);
	auto wrapped = arguments[1].as<std::vector<std::vector<msgpack::object>>>();
	ASSERT_EQ(wrapped.size(), 1u);
	EXPECT_TRUE(wrapped[0].empty());

	ky::NetGameEventV2Record blocked;
	// The hash of kind 66, whose handling is Never: the callable exists and answers false, which
	// differs from the empty callable of an unknown hash.
	blocked.eventNameHash = 0xec406753;
	auto never = engine->HandleNetGameEventV2(a, {Id(b)}, blocked);
	ASSERT_TRUE(never);
	EXPECT_FALSE(never());
	ky::NetGameEventV2Record other;
	other.eventNameHash = 0x12345678;
	EXPECT_FALSE(engine->HandleNetGameEventV2(a, {Id(b)}, other));
}

TEST_F(NetGameEvents, RelevanceNeedsAPlayerAndASlotInRange)
{
	EXPECT_FALSE(engine->IsPlayerRelevantToSlot(a, 1));
	EXPECT_FALSE(engine->IsPlayerRelevantToSlot(a, 2056));
}

// The hit list of a weapon hit without a hit entity: the targets' players.
TEST_F(NetGameEvents, HitListFromTheTargets)
{
	// Gives a client a player entity by writing it into the client's data under playerEntityLock.
	// The entity is also returned, so that the test can compare its object id.
	auto playerOf = [this](const ky::ClientRef& client) {
		auto player = engine->CreateEntityFromTree(11, ky::sync::MakeSyncTree(11));
		auto data = engine->GetClientData(client);
		std::unique_lock lock(data->playerEntityLock);
		data->playerEntity = player;
		return player;
	};
	auto first = playerOf(b);
	auto second = playerOf(c);
	// Each game's weapon hit keeps its hit entity in a slot of its own.
	for (const auto* format : {&ky::netevent::kWeaponDamageEvent, &ky::netevent::rdr3::kWeaponDamageEvent})
	{
		ky::netevent::Record record;
		// Target 999 adds nothing, so three targets give two ids, in target order. c counts
		// although it is in another bucket: the list is not narrowed by bucket. The first id also
		// goes into the format's hit slot, stored as a double.
		ky::CompleteHitList(engine, instance->GetComponent<ky::ClientRegistry>().GetRef(), {Id(b), 999, Id(c)},
		                    *format, record);
		ASSERT_EQ(record.ids.size(), 2u);
		EXPECT_EQ(record.ids[0], first->objectId);
		EXPECT_EQ(record.ids[1], second->objectId);
		EXPECT_EQ(record.slots[format->hitListSlot], double(first->objectId));
	}
}

// Requests for control of an automobile, driven by a player or empty.
TEST_F(NetGameEvents, RequestControlByMode)
{
	auto car = [this](bool driven) {
		auto tree = ky::sync::MakeSyncTree(0);
		auto* occupancy = const_cast<ky::sync::CVehicleGameStateDataNode*>(tree->GetVehicleGameState());
		EXPECT_NE(occupancy, nullptr);
		// A lambda that returns a value cannot use ASSERT_NE, which returns without one, so a
		// failed expectation goes on and the pointer needs this check. Bit 0 of the occupant mask
		// is what makes the car count as driven.
		if (occupancy)
		{
			occupancy->playerOccupantMask = driven ? 1 : 0;
		}
		return engine->CreateEntityFromTree(0, tree);
	};
	auto driven = car(true);
	auto empty = car(false);
	// Sends one request from a for the given object id and returns how many messages reached b: 1
	// when the filter let it through, 0 when it was refused. The record is cleared first, so calls
	// do not add up.
	auto request = [this](uint32_t objectId) {
		state_test::ForgetSent(b);
		Send(a, {{Id(b)}, ky::kRequestControlKind, false, state_test::Bytes(Bits().u(13, objectId))});
		return Received(b).size();
	};
	{
		// Mode 0 relays even a request for a driven car or an unknown id. JudgeControlRequest
		// itself refuses a driven entity when given 0, so leaving the filter out is not decided by
		// the rule function.
		ScopedSetting mode(ky::g_stateSettings.filterRequestControl, 0);
		EXPECT_EQ(request(driven->objectId), 1u);
		EXPECT_EQ(request(4000), 1u);
	}
	{
		ScopedSetting mode(ky::g_stateSettings.filterRequestControl, 2);
		EXPECT_EQ(request(driven->objectId), 0u);
		EXPECT_EQ(request(empty->objectId), 1u);
		EXPECT_EQ(request(4000), 0u) << "no such entity";
	}
	{
		// Mode 4 refuses even an empty car. The flag then set through the native belongs to that
		// one entity, so the driven car is still refused in the same mode.
		ScopedSetting mode(ky::g_stateSettings.filterRequestControl, 4);
		EXPECT_EQ(request(empty->objectId), 0u);
		state_test::CallNative("SET_ENTITY_IGNORE_REQUEST_CONTROL_FILTER",
		                       { uint64_t(uint32_t(engine->MakeScriptHandle(empty))), 1 });
		EXPECT_EQ(request(empty->objectId), 1u) << "the ignore flag passes every mode";
		EXPECT_EQ(request(driven->objectId), 0u);
	}
	{
		// The flag is read after the bucket check.
		ScopedSetting mode(ky::g_stateSettings.filterRequestControl, 2);
		engine->SetClientRoutingBucket(a, 1);
		EXPECT_EQ(request(empty->objectId), 0u) << "another bucket's entity";
	}
	state_test::NativeCall unknown{ { 12, 1 } };
	EXPECT_EQ(unknown.Run("SET_ENTITY_IGNORE_REQUEST_CONTROL_FILTER"), "Tried to access invalid entity: 12");
}

TEST(RequestControlRules, TheRuleTable)
{
	struct Case
	{
		int32_t mode;
		ky::ControlRequestFacts facts;
		bool accept;
		const char* reason;
	};
	using Facts = ky::ControlRequestFacts;
	// The base case: an entity that exists in the sender's bucket, with every other fact false.
	// The helper below changes a copy, so no case leaks into another.
	const Facts plain{true, false, true, false, false, false, false};
	auto with = [plain](auto change) {
		Facts facts = plain;
		change(facts);
		return facts;
	};
	// Here sameBucket is false as well, yet the expected reason is the missing entity: existence
	// is judged before the bucket.
	const Facts missing{};
	const Facts player = with([](Facts& f) { f.isPlayer = true; });
	const Facts otherBucket = with([](Facts& f) { f.sameBucket = false; });
	const Facts strict = with([](Facts& f) { f.strictLockdown = true; });
	const Facts driven = with([](Facts& f) { f.controlledByPlayer = true; });
	const Facts settled = with([](Facts& f) { f.settled = true; });
	const Facts drivenSettled = with([](Facts& f) { f.controlledByPlayer = f.settled = true; });
	// The flag is set together with two facts that would each refuse, and the request is accepted.
	// The next case sets it on a player, who is refused: the player check comes before the flag,
	// lockdown and control after it.
	const Facts ignored = with([](Facts& f) { f.ignoresFilter = f.strictLockdown = f.controlledByPlayer = true; });
	const Facts ignoredPlayer = with([](Facts& f) { f.ignoresFilter = f.isPlayer = true; });
	// Modes -1, 0 and 5 refuse a driven entity just as mode 2 does. Mode 1 refuses only one that
	// is both driven and settled, mode 3 one that is either, and mode 4 refuses without giving a
	// reason.
	const Case cases[] = {
		{2, missing, false, "Entity doesn't exist"},
		{1, player, false, "Entity is a player"},
		{4, otherBucket, false, "Entity is in a different routing bucket"},
		{1, strict, false, "Strict entity lockdown is active"},
		{2, driven, false, "Entity is controlled by a player"},
		{2, settled, true, nullptr},
		{-1, driven, false, "Entity is controlled by a player"},
		{5, driven, false, "Entity is controlled by a player"},
		{0, driven, false, "Entity is controlled by a player"},
		{1, driven, true, nullptr},
		{1, drivenSettled, false, "Entity is controlled by a player and has been settled"},
		{3, settled, false, "Entity has been settled"},
		{3, driven, false, "Entity is controlled by a player"},
		{3, plain, true, nullptr},
		{4, plain, false, nullptr},
		{4, ignored, true, nullptr},
		{2, ignored, true, nullptr},
		{3, ignoredPlayer, false, "Entity is a player"},
	};
	for (const Case& row : cases)
	{
		auto verdict = ky::JudgeControlRequest(row.mode, row.facts);
		EXPECT_EQ(verdict.accept, row.accept) << "mode " << row.mode;
		EXPECT_STREQ(verdict.reason ? verdict.reason : "", row.reason ? row.reason : "") << "mode " << row.mode;
	}
	// Warning is a separate question from judging: -1 and 5 decide like 2 on a driven entity, but
	// of these three only -1 warns.
	EXPECT_TRUE(ky::ModeWarns(-1));
	EXPECT_FALSE(ky::ModeWarns(5));
	EXPECT_FALSE(ky::ModeWarns(2));
}

TEST(RequestControlRules, WarningsOncePerTwoMinutesPerForm)
{
	ky::ControlWarningThrottle throttle;
	using Form = ky::ControlRequestForm;
	EXPECT_TRUE(throttle.Take(Form::Event, 1000)) << "the first rejection after start-up warns";
	EXPECT_FALSE(throttle.Take(Form::Event, 61000));
	EXPECT_TRUE(throttle.Take(Form::EventV2, 61000)) << "each message form has its own time";
	// The refused call at 61000 did not restart the wait: 130000 ms have passed since the last
	// granted one at 1000. The next two calls fix the limit, as exactly 120000 ms later is still
	// refused and 120001 is granted.
	EXPECT_TRUE(throttle.Take(Form::Event, 131000));
	EXPECT_FALSE(throttle.Take(Form::Event, 251000));
	EXPECT_TRUE(throttle.Take(Form::Event, 251001));
}

TEST(NetGameEventKindTable, EveryRow)
{
	struct Row
	{
		uint16_t kind;
		uint32_t hash;
		bool reply;
		const char* event;
		const char* record;
	};
	// An event and its reply share kind and hash, so the reply flag is part of the key. Record
	// names may repeat: kinds 36 and 38 are both read as CRequestNetworkSyncedSceneEvent.
	const Row rows[] = {
		{6, 0xa3ce52fd, true, "weaponDamageReply", "CWeaponDamageEventReply"},
		{11, 0xbd1355c7, true, "respawnPlayerPedReply", "CRespawnPlayerPedReply"},
		{15, 0x2ac5bf6d, true, "vehicleComponentControlReply", "CVehicleComponentControlReply"},
		{6, 0xa3ce52fd, false, "weaponDamageEvent", "CWeaponDamageEvent"},
		{11, 0xbd1355c7, false, "respawnPlayerPedEvent", "CRespawnPlayerPedEvent"},
		{12, 0xf4a0ef99, false, "giveWeaponEvent", "CGiveWeaponEvent"},
		{13, 0xf9214d84, false, "removeWeaponEvent", "CRemoveWeaponEvent"},
		{14, 0x96409610, false, "removeAllWeaponsEvent", "CRemoveAllWeaponsEvent"},
		{15, 0x2ac5bf6d, false, "vehicleComponentControlEvent", "CVehicleComponentControlEvent"},
		{16, 0xeb59af4a, false, "fireEvent", "CFireEvent"},
		{17, 0xfa3abe0e, false, "explosionEvent", "CExplosionEvent"},
		{18, 0xc2bcc349, false, "startProjectileEvent", "CStartProjectileEvent"},
		{36, 0x7fad02dc, false, "requestNetworkSyncedSceneEvent", "CRequestNetworkSyncedSceneEvent"},
		{37, 0x5fa50e3d, false, "startNetworkSyncedSceneEvent", "CStartNetworkSyncedSceneEvent"},
		{38, 0x3f662691, false, "stopNetworkSyncedSceneEvent", "CRequestNetworkSyncedSceneEvent"},
		{39, 0x84079e73, false, "updateNetworkSyncedSceneEvent", "CUpdateNetworkSyncedSceneEvent"},
		{43, 0x18c850b0, false, "clearPedTasksEvent", "CClearPedTasksEvent"},
		{74, 0xabd06449, false, "ptFxEvent", "CNetworkPtFXEvent"},
	};
	for (const Row& row : rows)
	{
		const auto* byKind = ky::FindEventKind(row.kind, row.reply);
		const auto* byHash = ky::FindEventKindByHash(row.hash, row.reply);
		ASSERT_NE(byKind, nullptr) << row.event;
		// Compares addresses: both lookups must end at the same row of one table, not at two rows
		// that look alike.
		EXPECT_EQ(byKind, byHash) << row.event;
		EXPECT_STREQ(byKind->scriptEvent, row.event);
		EXPECT_STREQ(byKind->record->record, row.record);
		EXPECT_EQ(byKind->handling, ky::EventHandling::ScriptEvent);
	}
	using H = ky::EventHandling;
	// These kinds have one row each, found for events and replies alike, and the handling alone
	// decides what becomes of them.
	const std::tuple<uint16_t, uint32_t, H> fixed[] = {
		{4, 0x6c7ed2e7, H::RequestControl}, {50, 0x5c239542, H::Setting}, {51, 0xf0ce74ee, H::Setting},
		{61, 0x884b69ca, H::Setting},       {66, 0xec406753, H::Never},
	};
	for (const auto& [kind, hash, handling] : fixed)
	{
		for (bool reply : {false, true})
		{
			const auto* row = ky::FindEventKind(kind, reply);
			ASSERT_NE(row, nullptr) << kind;
			EXPECT_EQ(row->handling, handling) << kind;
			EXPECT_EQ(ky::FindEventKindByHash(hash, reply), row) << kind;
		}
	}
	EXPECT_EQ(ky::FindEventKind(12, true), nullptr);
	EXPECT_EQ(ky::FindEventKind(0, false), nullptr);
	// 18 script rows and 5 fixed ones make 23. A row added to the table fails here until it is
	// listed above too.
	EXPECT_EQ(ky::NetGameEventKinds().size(), std::size(rows) + std::size(fixed));
}

TEST(NetGameEventKindTable, NormalisationByBuild)
{
	struct Case
	{
		int build;
		uint16_t sent;
		uint16_t kind;
	};
	// The pairs on each side of a build fix where numbering changes: 2059 keeps 67, while 2060
	// turns 56 into 55 and 67 into 66. At 2944 the shift still holds for 66, which becomes 65, but
	// 67 and 75 stay as sent.
	const Case cases[] = {
		{0, 57, 57},     {2059, 67, 67},  {2060, 56, 55},  {2060, 57, 56}, {2060, 67, 66},
		{2943, 55, 55},  {2944, 56, 55},  {2944, 66, 65},  {2944, 67, 67}, {2944, 75, 75},
	};
	for (const Case& row : cases)
	{
		EXPECT_EQ(ky::NormaliseEventType(row.sent, row.build), row.kind) << row.build << " " << row.sent;
	}
}
}
