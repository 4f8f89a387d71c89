#pragma once

#include "KyExport.h"
#include "core/ServerGameStatePublic.h"

namespace ky
{
// The entity state's stand-in when none is loaded: style 0, lockdown 0,
// bucket 0, no slot in scope, no entities; the rest does nothing. The
// clients add it to every instance that has no entity state when its game
// server is made.
KY_EXPORT fwRefContainer<ServerGameStatePublic> CreateEntitylessGameState();
}
