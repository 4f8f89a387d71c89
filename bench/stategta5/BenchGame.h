#pragma once

// What the engine's benchmarks ask of the game their engine serves.
// The same bench sources compile once per game, against that game's unit
// and its trees; the entity types, the game build and the clone bodies come
// from the game's own BenchGame source.

#include "TreeModel.h"

#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <cstdint>
#include <vector>

namespace bench_game
{
// The gamename of the process: "gta5" or "rdr3".
extern const char* const kName;
// A game build the trees know.
extern const char* const kBuild;
extern const uint32_t kPlayerType;
extern const uint32_t kCarType;

// The model of the car's tree, which writes bodies as a client sends them.
sync_test::Model CarModel();

// Sync bodies that set only the entity's position.
std::vector<uint8_t> PlayerPositionBody(float x, float y);
std::vector<uint8_t> CarPositionBody(float x, float y);

// Once per process, before the engine's libraries are prepared: the engine
// serves only the game gamename names.
inline void SelectGame()
{
	se::ScopedPrincipal console(se::Principal{"system.console"});
	console::GetDefaultContext()->ExecuteSingleCommandDirect({"set", "gamename", kName});
}
}
