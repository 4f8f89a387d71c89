#pragma once

// What the entity and player arguments of a forwarded native name, and so
// whom its call is for. A script names an entity by its script handle, or a
// player's ped by the player's net id (any value below the first script
// handle); the handle a creating native answered names its creation while
// the creation is pending. Calls on an entity go to its owner, on a pending
// creation to the client making it, and on an entity nobody owns they wait
// on it until it has an owner.

#include "core/ClientRef.h"
#include "stateengine/src/records/Pool.h"
#include "stateengine/src/records/RecordedValues.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ky
{
class ServerGameState;
struct RequestedCreation;

struct RpcEntity
{
	enum class Found
	{
		Entity,
		PendingCreation,
		// A net id of a player who is not connected, or has no ped yet.
		NoPlayer,
		// A handle of no entity and no pending creation.
		Nothing,
	};

	Found found = Found::Nothing;
	// As msgRpcNative carries it: the object id, or a pending creation's id
	// with bit 31 set.
	uint32_t wire = 0;
	// The owner, or the client making a pending creation; none for an entity
	// nobody owns, whose calls wait on `waiting` (for a creation that waits
	// on such an entity, that entity: its first owner makes the creation).
	ClientRef client;
	sync::SyncEntityRef waiting;
	// What is named: the entity (a player's ped for a net id), or the
	// pending creation.
	sync::SyncEntityRef entity;
	std::shared_ptr<RequestedCreation> creation;
};

RpcEntity ResolveRpcEntity(ServerGameState& engine, int32_t handle);

// The player's ped, once the server holds its state; none otherwise.
sync::SyncEntityRef PlayerPed(ServerGameState& engine, const ClientRef& player);

// What setters sent for the getters of what `target` names, kept with it (an
// entity, a pending creation): Record keeps a value, Recorded finds one.
void Record(const RpcEntity& target, const std::string& getter, const RecordedValue& value);
std::optional<RecordedValue> Recorded(const RpcEntity& target, const std::string& getter);

// The joined player whose ped is nearest the point; a player without a ped
// is farther than any with one, and a tie goes to the lowest net id. None
// when no player has joined.
ClientRef NearestPlayer(ServerGameState& engine, const float (&point)[3]);
}
