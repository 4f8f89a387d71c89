#pragma once

// The handshake's policy per game: from a game build on, a game's clients
// share a world of fewer players than the handshake's usual ceiling. The
// table is read by the handshake only; docs/protocol.md states the rule.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ky
{
struct GameBuildPolicy
{
	// The game, as the `gamename` setting prints it.
	std::string_view game;
	// The first enforced game build the entry applies to.
	int32_t fromBuild;
	// The most players the handshake admits at once on such a server.
	int64_t maxPlayers;
};

inline constexpr std::array<GameBuildPolicy, 1> kGameBuildPolicies{{
	{"rdr3", 1491, 50},
}};

// The player ceiling of the policy for the game at the enforced build, or
// nothing when no entry applies.
inline std::optional<int64_t> PolicyPlayerCeiling(std::string_view game, int enforcedBuild)
{
	for (const auto& policy : kGameBuildPolicies)
	{
		if (policy.game == game && enforcedBuild >= policy.fromBuild)
		{
			return policy.maxPlayers;
		}
	}
	return std::nullopt;
}
}
