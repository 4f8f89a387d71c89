// Each test process runs at one game build and length-hack setting, taken
// from the environment before anything reads them: the trees evaluate the
// build once per process and the length hack is fixed at start.

#include "core/GameModeFlags.h"

#include <cstdlib>
#include <cstring>

namespace
{
const bool g_modeSet = [] {
	const char* build = std::getenv("QUOVAN_SYNC_GAME_BUILD");
	ky::SetEnforcedGameBuild(build != nullptr ? build : "1604");
	const char* lengthHack = std::getenv("QUOVAN_SYNC_LENGTH_HACK");
	bool hack = lengthHack != nullptr && std::strcmp(lengthHack, "1") == 0;
	ky::SetBigModeHack(hack, hack);
	return true;
}();
}
