/*
 * Translates lockdown modes to and from text through one table, and decides whether an entity may
 * be created. The decision rests only on the mode and the facts the caller gathered, and reads no
 * engine state.
 */
#include "stateengine/src/entities/EntityLockdown.h"

#include <array>
#include <strings.h>

namespace ky
{
namespace
{
struct ModeText
{
	std::string_view text;
	EntityLockdownMode mode;
	// Only the setting reads the aliases.
	bool alias;
};

constexpr std::array kModeTexts{
	ModeText{"inactive", EntityLockdownMode::Inactive, false},
	ModeText{"no_dummy", EntityLockdownMode::NoDummy, false},
	ModeText{"relaxed", EntityLockdownMode::Relaxed, false},
	ModeText{"strict", EntityLockdownMode::Strict, false},
	ModeText{"false", EntityLockdownMode::Inactive, true},
	ModeText{"off", EntityLockdownMode::Inactive, true},
};

bool EqualsIgnoringCase(std::string_view left, std::string_view right)
{
	return left.size() == right.size() && strncasecmp(left.data(), right.data(), left.size()) == 0;
}
}

std::string_view EntityLockdownModeText(EntityLockdownMode mode)
{
	for (const ModeText& row : kModeTexts)
	{
		if (row.mode == mode && !row.alias)
		{
			return row.text;
		}
	}
	return "unk";
}

std::optional<EntityLockdownMode> ParseLockdownSetting(std::string_view text)
{
	for (const ModeText& row : kModeTexts)
	{
		if (EqualsIgnoringCase(row.text, text))
		{
			return row.mode;
		}
	}
	return std::nullopt;
}

std::optional<EntityLockdownMode> ParseLockdownScriptText(std::string_view text)
{
	for (const ModeText& row : kModeTexts)
	{
		if (!row.alias && row.text == text)
		{
			return row.mode;
		}
	}
	return std::nullopt;
}

bool PassesCreationCheck(EntityLockdownMode mode, const CreationFacts& facts)
{
	// Tested before the tree, so this mode admits even an entity without one.
	if (mode == EntityLockdownMode::Inactive)
	{
		return true;
	}
	if (!facts.hasTree)
	{
		return false;
	}
	// A missing type does not count as random population. Type 5 passes at once under Relaxed, but
	// under Strict must still meet the tests below.
	bool randomPopulation = facts.populationType && *facts.populationType >= 1 && *facts.populationType <= 5;
	if (mode != EntityLockdownMode::Strict && randomPopulation)
	{
		return true;
	}
	if (facts.dummyTestPasses)
	{
		// Under NoDummy the test decides both ways. Under Relaxed and Strict a pass is enough,
		// while a failure falls through to the last line.
		if (mode == EntityLockdownMode::NoDummy || *facts.dummyTestPasses)
		{
			return *facts.dummyTestPasses;
		}
	}
	else if (mode == EntityLockdownMode::NoDummy)
	{
		return true;
	}
	// NoDummy never gets here. Under Relaxed, an entity of type 7 without a dummy test needs one
	// of these two facts.
	return facts.attachedToLiveEntity || facts.requestedByServer;
}
}
