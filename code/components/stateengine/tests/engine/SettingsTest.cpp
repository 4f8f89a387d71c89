// The component's settings, mode flags and registered messages.

#include "StateTestSupport.h"

#include "core/GameModeFlags.h"
#include "NameHash.h"
#include "stateengine/src/core/StateSettings.h"
#include "stateengine/src/core/GameStateClientData.h"

#include "se/Security.h"

#include <gtest/gtest.h>

namespace
{
using state_test::TestInstance;

// Each case starts from the flags a fresh process has.
class StateSettingsTest : public ::testing::Test
{
protected:
	// The flags and the printed text belong to the process, not to an instance, so what an earlier
	// case left behind would otherwise reach this one.
	void SetUp() override
	{
		ky::SetBigModeHack(false, false);
		ky::SetTandemPopulation(false);
		state_test::ClearPrinted();
	}

	// Start took one reference on each instance, and this gives it back. The flags are cleared
	// again afterwards for suites that have no reset of their own.
	void TearDown() override
	{
		for (TestInstance* instance : m_instances)
		{
			instance->Release();
		}
		ky::SetBigModeHack(false, false);
	}

	// The presets run in the constructor, before Create declares the settings, and
	// OnConfigurationDone comes last. The returned reference stays good until TearDown, so a case
	// may start several instances and keep them side by side.
	TestInstance& Start(std::initializer_list<std::pair<std::string, std::string>> presets)
	{
		auto* instance = new TestInstance(presets);
		instance->AddRef();
		m_instances.push_back(instance);
		instance->Create();
		instance->OnConfigurationDone();
		return *instance;
	}

private:
	std::vector<TestInstance*> m_instances;
};

// Just `tandem` is preset, so the other values read here were put there by the instance itself.
TEST_F(StateSettingsTest, TandemOnForcesBigModeAndTheLengthHack)
{
	TestInstance& instance = Start({{"tandem", "on"}});
	EXPECT_TRUE(ky::IsTandem());
	EXPECT_TRUE(ky::IsBigMode());
	EXPECT_TRUE(ky::IsLengthHack()) << "tandem_population is on by default";
	EXPECT_EQ(instance.Value("tandem_enableInfinity"), "true");
	EXPECT_EQ(instance.Value("tandem_enableBeyond"), "true");
	EXPECT_EQ(instance.Value("tandem_enabled"), "true") << "the deprecated switch follows";
}

// The preset is written `ON` but reads back as `on`: the value is kept as a state and printed in
// its own spelling.
TEST_F(StateSettingsTest, TandemOnWithoutPopulationKeepsThirteenBitIds)
{
	TestInstance& instance = Start({{"tandem", "ON"}, {"tandem_population", "false"}});
	EXPECT_TRUE(ky::IsBigMode());
	EXPECT_FALSE(ky::IsLengthHack());
	EXPECT_EQ(instance.Value("tandem"), "on");
	EXPECT_EQ(instance.Value("tandem_enableBeyond"), "false");
}

TEST_F(StateSettingsTest, TandemLegacyTurnsTandemOnWithoutBigMode)
{
	TestInstance& instance = Start({{"tandem", "legacy"}});
	EXPECT_TRUE(ky::IsTandem());
	EXPECT_FALSE(ky::IsBigMode());
	EXPECT_FALSE(ky::IsLengthHack());
	EXPECT_EQ(instance.Value("tandem"), "legacy");
}

TEST_F(StateSettingsTest, TheDeprecatedSwitchChoosesLegacyOrOnAndSaysSo)
{
	struct Case
	{
		bool infinity;
		const char* tandem;
	};
	for (const Case c : {Case{false, "legacy"}, Case{true, "on"}})
	{
		// The instance of the round before is still alive and may have forced big mode, so the
		// flags and the printed text start over. The comparison below is exact, and a leftover
		// message from the first round would fail the second.
		ky::SetBigModeHack(false, false);
		state_test::ClearPrinted();
		TestInstance& instance = Start(
		    {{"tandem_enabled", "true"}, {"tandem_enableInfinity", std::string(c.infinity ? "true" : "false")}});
		EXPECT_EQ(instance.Value("tandem"), c.tandem);
		EXPECT_EQ(state_test::PrintedOn("server"),
		          std::string("`tandem_enabled` is deprecated. Please use `tandem ") + c.tandem + "` instead.\n");
	}
}

TEST_F(StateSettingsTest, TandemStateTextsReadAnyCaseAndRejectOthers)
{
	struct Case
	{
		const char* text;
		std::optional<ky::TandemState> state;
	};
	const Case cases[] = {
		{"on", ky::TandemState::On},     {"TRUE", ky::TandemState::On},  {"Legacy", ky::TandemState::Legacy},
		{"off", ky::TandemState::Off},   {"false", ky::TandemState::Off}, {"2", std::nullopt},
		{"onn", std::nullopt},           {"", std::nullopt},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(ky::ParseTandemState(c.text), c.state) << c.text;
	}
	// A value outside the enumeration must still give a text.
	EXPECT_EQ(ky::TandemStateText(ky::TandemState(7)), "unk");

	TestInstance& instance = Start({{"tandem", "sometimes"}});
	EXPECT_EQ(instance.Value("tandem"), "off") << "a rejected text leaves the default";
	EXPECT_FALSE(ky::IsTandem());
}

TEST_F(StateSettingsTest, TheSettingsTableDeclaresEveryNameWithItsDefault)
{
	TestInstance& instance = Start({});
	const std::pair<const char*, const char*> defaults[] = {
		{"tandem", "off"},
		{"tandem_enabled", "false"},
		{"tandem_population", "true"},
		{"tandem_automaticResend", "false"},
		{"tandem_enableInfinity", "false"},
		{"tandem_enableBeyond", "false"},
		{"sv_experimentalTandemPopulation", "false"},
		{"sv_experimentalNetGameEventHandler", "false"},
		{"tandem_distanceCulling", "true"},
		{"tandem_distanceCullVehicles", "false"},
		{"tandem_forceMigration", "true"},
		{"tandem_radiusFrequency", "true"},
		{"tandem_logFile", ""},
		{"tandem_workaround763185", "false"},
		{"sv_enableNetworkedSounds", "true"},
		{"sv_enableNetworkedPhoneExplosions", "false"},
		{"sv_enableNetworkedScriptEntityStates", "true"},
		{"sv_filterRequestControl", "0"},
		{"sv_filterRequestControlSettleTimer", "30000"},
		{"sv_entityLockdown", "inactive"},
	};
	for (const auto& [name, value] : defaults)
	{
		EXPECT_EQ(instance.Value(name), value) << name;
	}
	auto* variables = instance.Console()->GetVariableManager();
	EXPECT_EQ(variables->GetEntryFlags("tandem") & ConVar_ReadOnly, ConVar_ReadOnly);
	EXPECT_EQ(variables->GetEntryFlags("tandem_enabled") & ConVar_ServerInfo, ConVar_ServerInfo);
	EXPECT_FALSE(ky::IsTandem());
}

TEST_F(StateSettingsTest, AnotherGameGetsNoSettingsAndNoEngine)
{
	se::ScopedPrincipal console(se::Principal{"system.console"});
	// The game name is set on the default context, which the whole process shares and which is the
	// parent of the instance's own. It is put back right after the start, ahead of the
	// expectations, so that later cases run under `gta5` again.
	console::GetDefaultContext()->ExecuteSingleCommandDirect({"set", "gamename", "rdr3"});
	TestInstance& instance = Start({});
	console::GetDefaultContext()->ExecuteSingleCommandDirect({"set", "gamename", "gta5"});
	EXPECT_EQ(instance.Value("tandem"), "<none>");
	EXPECT_EQ(instance.Value("sv_entityLockdown"), "<none>");
	EXPECT_EQ(instance.Engine(), nullptr);
}

TEST_F(StateSettingsTest, RequestedObjectIdsComeThirtyTwoAtATimeOrSixInBigMode)
{
	for (bool big : {false, true})
	{
		ky::SetBigModeHack(big, false);
		TestInstance& instance = Start({{"tandem", "legacy"}});
		// Starting the instance applies its `tandem` setting, which can write the same flags, so
		// the wanted mode is set once more before the client asks for ids.
		ky::SetBigModeHack(big, false);
		auto client = state_test::MakeClient(instance, 0, big ? "big" : "small");
		const auto* entry = instance.GetComponent<ky::HandlerMapComponent>()->Find(ky::HashName("msgRequestObjectIds", ky::NameCase::AsWritten));
		// An assertion that ends the case, because the entry is dereferenced next.
		ASSERT_NE(entry, nullptr);
		EXPECT_EQ(entry->first, ky::ThreadIdx::Sync);
		net::Buffer body;
		// The handler is called directly with an empty body, so the number of ids follows from the
		// mode alone: 32 for the first round, 6 for the second.
		entry->second(client, body);
		auto data = instance.Engine()->GetClientDataLocked(client);
		EXPECT_EQ(data->objectIds.size(), big ? 6u : 32u);
	}
}
}
