#pragma once

// The game-build policy table: per game, a first game build and two numbers
// that nothing here gives a meaning yet. It is kept as data only: nothing
// reads it, and in particular no player is refused on it (docs/protocol.md
// says so), until a rule for its numbers exists.

#include <array>
#include <cstdint>
#include <string_view>

namespace ky
{
struct GameBuildPolicy
{
	// The game, as the `gamename` setting prints it.
	std::string_view game;
	int32_t fromBuild;
	int64_t value;
};

inline constexpr std::array<GameBuildPolicy, 1> kGameBuildPolicies{{
	{"rdr3", 1491, 50},
}};
}
