#pragma once

// Entity lockdown: which entities clients may create themselves. The engine
// keeps a global mode (the `sv_entityLockdown` setting and a script
// operation) and each routing bucket may override it.

#include "console/ConsoleArgumentType.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ky
{
enum class EntityLockdownMode : int32_t
{
	Inactive = 0,
	NoDummy = 1,
	Relaxed = 2,
	Strict = 3,
};

// "inactive", "no_dummy", "relaxed", "strict"; "unk" for any other number.
std::string_view EntityLockdownModeText(EntityLockdownMode mode);

// The setting's reading: case-insensitive, with "false" and "off" for
// inactive.
std::optional<EntityLockdownMode> ParseLockdownSetting(std::string_view text);

// The scripts' reading: the four names exactly.
std::optional<EntityLockdownMode> ParseLockdownScriptText(std::string_view text);

// What the creation check knows of a client-made entity that is not a
// player.
struct CreationFacts
{
	bool hasTree = true;
	// From the tree's population getter; nothing when it has none.
	std::optional<uint32_t> populationType;
	// Objects whose creation kind is 0 or 2 carry creation data; the dummy
	// test is g and ((f2 and f5) or f6) of it.
	std::optional<bool> dummyTestPasses;
	// An object game state flag with attachment data to a live entity whose
	// attachment flags hold both bits 0x82.
	bool attachedToLiveEntity = false;
	// The creation token names a creation the server requested.
	bool requestedByServer = false;
};

// True when the entity may be created under the mode.
bool PassesCreationCheck(EntityLockdownMode mode, const CreationFacts& facts);
}

template<>
struct ConsoleArgumentType<ky::EntityLockdownMode>
{
	static std::string Unparse(const ky::EntityLockdownMode& input)
	{
		return std::string(ky::EntityLockdownModeText(input));
	}

	static bool Parse(const std::string& input, ky::EntityLockdownMode* out)
	{
		auto mode = ky::ParseLockdownSetting(input);
		if (!mode)
		{
			return false;
		}
		*out = *mode;
		return true;
	}
};
