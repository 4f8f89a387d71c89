// Entity lockdown: its texts, the creation check's modes and exemptions, and
// the mode that applies to a client's bucket.

#include "StateTestSupport.h"

#include "stateengine/src/entities/EntityLockdown.h"

#include <gtest/gtest.h>

namespace
{
using ky::CreationFacts;
using ky::EntityLockdownMode;

constexpr EntityLockdownMode kInactive = EntityLockdownMode::Inactive;
constexpr EntityLockdownMode kNoDummy = EntityLockdownMode::NoDummy;
constexpr EntityLockdownMode kRelaxed = EntityLockdownMode::Relaxed;
constexpr EntityLockdownMode kStrict = EntityLockdownMode::Strict;

// Every row except the attached one with a failed dummy test changes at most one fact from a
// default CreationFacts, so a wrong answer points at a single exemption.
TEST(EntityLockdown, TheCreationCheckAcrossEveryModeAndExemption)
{
	CreationFacts plain;
	CreationFacts noTree;
	noTree.hasTree = false;
	CreationFacts randomPed;
	// Types 4 and 7 part only under relaxed, which admits 4 and refuses 7; strict refuses both.
	randomPed.populationType = 4;
	CreationFacts missionPed;
	missionPed.populationType = 7;
	CreationFacts dummyPasses;
	// An untouched dummy test result is a third state: the plain entity passes no_dummy, unlike a
	// failed test, yet is refused by relaxed and strict, unlike a passed one.
	dummyPasses.dummyTestPasses = true;
	CreationFacts dummyFails;
	dummyFails.dummyTestPasses = false;
	CreationFacts attached;
	attached.attachedToLiveEntity = true;
	CreationFacts requested;
	requested.requestedByServer = true;
	// The modes are not a plain scale of severity. Attachment lets this entity through relaxed and
	// strict, but no_dummy looks at the failed test alone and still refuses it.
	CreationFacts dummyFailsAttached = dummyFails;
	dummyFailsAttached.attachedToLiveEntity = true;

	struct Case
	{
		const char* what;
		const CreationFacts& facts;
		// The four answers in each row follow this order.
		bool inactive, noDummy, relaxed, strict;
	};
	const Case cases[] = {
		{"an ordinary entity", plain, true, true, false, false},
		{"no sync tree", noTree, true, false, false, false},
		{"random population", randomPed, true, true, true, false},
		{"mission population", missionPed, true, true, false, false},
		{"an object passing the dummy test", dummyPasses, true, true, true, true},
		{"an object failing the dummy test", dummyFails, true, false, false, false},
		{"attached to a live entity", attached, true, true, true, true},
		{"a failed dummy test, attached", dummyFailsAttached, true, false, true, true},
		{"requested by the server", requested, true, true, true, true},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(ky::PassesCreationCheck(kInactive, c.facts), c.inactive) << c.what << " inactive";
		EXPECT_EQ(ky::PassesCreationCheck(kNoDummy, c.facts), c.noDummy) << c.what << " no_dummy";
		EXPECT_EQ(ky::PassesCreationCheck(kRelaxed, c.facts), c.relaxed) << c.what << " relaxed";
		EXPECT_EQ(ky::PassesCreationCheck(kStrict, c.facts), c.strict) << c.what << " strict";
	}
}

TEST(EntityLockdown, TheSettingReadsAnyCaseAndAliasesWhileScriptsReadExactNames)
{
	struct Case
	{
		const char* text;
		// An empty optional means that the parser refuses the text.
		std::optional<EntityLockdownMode> setting;
		std::optional<EntityLockdownMode> script;
	};
	// The whole text has to match: "strictly" is refused by both parsers although it begins with a
	// mode's name.
	const Case cases[] = {
		{"strict", kStrict, kStrict},       {"STRICT", kStrict, std::nullopt},
		{"relaxed", kRelaxed, kRelaxed},    {"No_Dummy", kNoDummy, std::nullopt},
		{"inactive", kInactive, kInactive}, {"off", kInactive, std::nullopt},
		{"false", kInactive, std::nullopt}, {"strictly", std::nullopt, std::nullopt},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(ky::ParseLockdownSetting(c.text), c.setting) << c.text;
		EXPECT_EQ(ky::ParseLockdownScriptText(c.text), c.script) << c.text;
	}
	// A number outside the named modes still yields a text.
	EXPECT_EQ(ky::EntityLockdownModeText(EntityLockdownMode(4)), "unk");
	EXPECT_EQ(ky::EntityLockdownModeText(kNoDummy), "no_dummy");
}

class BucketLockdown : public state_test::EngineCase
{
protected:
	// Moves client a into the bucket and leaves it there, since the engine is asked for the mode
	// by client and not by bucket.
	EntityLockdownMode ModeIn(int32_t bucket)
	{
		engine->SetClientRoutingBucket(a, bucket);
		return EntityLockdownMode(engine->GetEntityLockdownMode(a));
	}
};

TEST_F(BucketLockdown, BucketsOverrideTheGlobalModeAndPopulationOffMeansStrict)
{
	engine->SetGlobalLockdownMode("relaxed");
	EXPECT_EQ(ModeIn(0), kRelaxed) << "a bucket without settings";

	engine->SetGlobalLockdownMode("strict");
	// The bucket's own mode wins even when it is the laxer one.
	engine->SetBucketLockdownMode(5, "inactive");
	EXPECT_EQ(ModeIn(5), kInactive);

	engine->SetBucketPopulationEnabled(6, false);
	EXPECT_EQ(ModeIn(6), kStrict);
	// With the global mode at strict, the check above would pass without any override; an inactive
	// global mode shows that strict comes from the disabled population.
	engine->SetGlobalLockdownMode("inactive");
	EXPECT_EQ(ModeIn(6), kStrict);
	engine->SetBucketPopulationEnabled(6, true);
	EXPECT_EQ(ModeIn(6), kInactive) << "back to the global mode";
	engine->SetBucketLockdownMode(6, "no_dummy");
	// Had the capital letter been accepted, bucket 6 would now read strict instead of keeping
	// no_dummy.
	engine->SetBucketLockdownMode(6, "Strict");
	EXPECT_EQ(ModeIn(6), kNoDummy) << "scripts' unknown texts change nothing";
	// Holds because the last ModeIn call left the client in bucket 6.
	EXPECT_EQ(engine->GetClientRoutingBucket(a), 6u);
}

TEST_F(BucketLockdown, TheSettingAndTheScriptShareTheGlobalMode)
{
	instance->Run({"sv_entityLockdown", "STRICT"});
	EXPECT_EQ(engine->GetGlobalLockdownMode(), kStrict);
	// Starting from strict makes a refusal visible: an accepted "off" would give inactive.
	engine->SetGlobalLockdownMode("off");
	EXPECT_EQ(engine->GetGlobalLockdownMode(), kStrict) << "scripts ignore the aliases";
	// The script's change must show in the setting's value too, so the sharing is checked in both
	// directions.
	engine->SetGlobalLockdownMode("relaxed");
	EXPECT_EQ(instance->Value("sv_entityLockdown"), "relaxed");
	instance->Run({"sv_entityLockdown", "off"});
	EXPECT_EQ(engine->GetGlobalLockdownMode(), kInactive);
}
}
