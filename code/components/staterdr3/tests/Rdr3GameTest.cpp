// The rdr3 build's game: when it switches itself on, the entity types it
// takes from a clone create and names, and its table of player slots.

#include "Rdr3TestSupport.h"

#include "stateengine/src/core/GameTraits.h"

#include "console/ConsoleVariableManager.h"
#include "se/Security.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
using state_test::TestInstance;

void SetGame(const char* name)
{
	se::ScopedPrincipal console(se::Principal{"system.console"});
	console::GetDefaultContext()->ExecuteSingleCommandDirect({"set", "gamename", name});
}

TEST(Rdr3Game, OnlyTheRdr3GameInAnyCaseSwitchesTheBuildOn)
{
	struct Case
	{
		const char* game;
		bool serves;
	};
	for (const Case& c : {Case{"gta5", false}, Case{"gta4", false}, Case{"RDR3", true}, Case{"rdr3", true}})
	{
		SetGame(c.game);
		auto* instance = new TestInstance();
		instance->AddRef();
		instance->Create();
		EXPECT_EQ(instance->Value("tandem") != "<none>", c.serves) << c.game;
		EXPECT_EQ(instance->Value("sv_enableNetworkedSounds") != "<none>", c.serves) << c.game;
		EXPECT_EQ(instance->Engine() != nullptr, c.serves) << c.game;
		instance->Release();
	}
	// A name of no game is refused and the game stays.
	SetGame("quake");
	EXPECT_EQ(console::GetDefaultContext()->GetVariableManager()->FindEntryRaw("gamename")->GetValueString(), "rdr3");
}

using Rdr3Types = state_test::EngineCase;

TEST_F(Rdr3Types, TheCreateCarriesFiveBitTypesAndTheEntityNamesThem)
{
	const std::map<uint32_t, std::string> named = {
		{0, "UNKNOWN"}, {1, "Automobile"}, {6, "Object"}, {12, "Player"},
		{14, "Train"},  {15, "UNKNOWN"},   {21, "UNKNOWN"}, {29, "UNKNOWN"},
	};
	uint16_t objectId = 10;
	for (const auto& [type, name] : named)
	{
		Spawn(a, 1, objectId++, type, {});
	}
	// Types 30 and 31 still fit the field but have no tree.
	Spawn(a, 1, objectId++, 30, {});
	Spawn(a, 1, objectId++, 31, {});
	std::map<uint32_t, std::string> seen;
	engine->ForAllEntities([&](ky::sync::Entity* entity) { seen[entity->GetId()] = entity->GetType(); });
	ASSERT_EQ(seen.size(), named.size());
	objectId = 10;
	for (const auto& [type, name] : named)
	{
		EXPECT_EQ(seen[objectId++], name) << "type " << type;
	}
}

TEST(Rdr3PlayerSlots, SlotsGoDownFromThirtyAndNeverToSixteenOrThirtyOne)
{
	ky::game::Rdr3::PlayerSlotSet used;
	std::vector<int32_t> order;
	for (int32_t slot; (slot = ky::game::Rdr3::FindFreePlayerSlot(used)) >= 0;)
	{
		order.push_back(slot);
		used.set(size_t(slot));
	}
	std::vector<int32_t> expected;
	for (int32_t slot = 30; slot >= 0; --slot)
	{
		if (slot != 16)
		{
			expected.push_back(slot);
		}
	}
	EXPECT_EQ(order, expected);
	// A freed slot is the next one given.
	ky::game::ReleasePlayerSlot(used, 22);
	EXPECT_EQ(ky::game::Rdr3::FindFreePlayerSlot(used), 22);
	// A slot outside the table is never recorded.
	for (int32_t outside : {32, 40, 127, -1})
	{
		auto before = used;
		ky::game::ReleasePlayerSlot(used, outside);
		EXPECT_EQ(used, before) << outside;
	}
}
}
