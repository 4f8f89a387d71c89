#pragma once

// What the relevancy step reads of an entity and of the client it serves.

#include "stateengine/src/records/Pool.h"
#include "stateengine/src/geometry/Relevancy.h"

#include <cstdint>
#include <memory>

namespace ky
{
class GameStateClientData;
struct WorldGrid;

// An entity that the collection kept, as the relevancy step sees it: what
// the step reads of every candidate for every client it serves is copied
// here once per pass, so that the walks stay in this array and reach the
// record only for what they change.
struct RelevancyCandidate
{
	// The owner's net id, -1 for none.
	int64_t ownerNetId = -1;
	relevancy::Vec3 position;
	// The position's world grid cell (x * 256 + y), -1 outside the grid.
	int32_t gridCell = -1;
	uint32_t key = 0;
	int32_t type = 0;
	int32_t routingBucket = 0;
	float distanceCullingRadius = 0.0f;
	bool deleting = false;
	bool passedFilter = false;
	bool hasSynced = false;
	// A vehicle with a player in one of its seats.
	bool playerOccupied = false;
	// The entity list's own reference: the list keeps the record for the
	// whole pass (its entries leave it only on svSync, after the pass), and
	// a count of the candidate's own would be one more write to a record
	// that is shared by all threads of the walk.
	const sync::SyncEntityRef* entity = nullptr;
};

// What the relevancy test knows of the client it serves.
struct RelevancyContext
{
	sync::SyncEntityRef playerEntity;
	relevancy::FocusPositions focus;
	std::shared_ptr<GameStateClientData> data;
	uint32_t netId = 0;
	int32_t routingBucket = 0;
	// Squared; the default one when the client has none of its own.
	float cullingRadius = 0.0f;
	// The routing bucket's grid, or null; read on svSync, where it changes.
	const WorldGrid* grid = nullptr;
};
}
