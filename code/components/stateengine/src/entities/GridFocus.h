#pragma once

// What a client's grid claims start from (ServerGameState::ReadGridFocus).

#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/geometry/Relevancy.h"

namespace ky
{
struct ServerGameState::GridFocus
{
	GameStateClientData* data = nullptr;
	relevancy::Vec3 at;
	int32_t bucket = 0;
	const WorldGrid* grid = nullptr;
	bool quiet = false;
};
}
