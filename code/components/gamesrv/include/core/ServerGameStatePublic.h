#pragma once

// What the core asks of the entity state of a server instance. The entity
// state component registers its implementation in the instance's registry
// before the core attaches; without one the clients register a stand-in that
// knows no entities (clients/EntitylessGameState.h).

#include "core/ClientRef.h"
#include "KyExport.h"
#include "Registry.h"
#include "fwRefCountable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ky
{
class StateBag;

namespace sync
{
// A read-only view of one entity, valid for the call it is passed to.
class Entity
{
public:
	virtual ~Entity() = default;
	virtual bool IsPlayer() = 0;
	// Empty when the owner is gone or the server owns the entity.
	virtual ClientRef GetOwner() = 0;
	// (0, 0, 0) without a sync tree.
	virtual void GetPosition(float position[3]) = 0;
	virtual uint32_t GetId() = 0;
	// A "POPTYPE_" name; empty for an unknown type.
	virtual std::string GetPopType() = 0;
	virtual uint32_t GetModel() = 0;
	// "Automobile" to "Train"; "UNKNOWN" for any other type.
	virtual std::string GetType() = 0;
};
}

// A msgNetGameEventV2 as the core read it; the spans are the caller's and
// live for the call only.
struct NetGameEventV2Record
{
	std::span<const uint16_t> targets;
	uint32_t eventNameHash = 0;
	uint16_t eventId = 0;
	bool isReply = false;
	std::span<const uint8_t> data;
};

// Whether a held network game event goes on: empty means forward at once;
// otherwise it runs on svMain and true forwards.
using NetGameEventDecision = std::function<bool()>;

class KY_EXPORT ServerGameStatePublic : public fwRefCountable
{
public:
	// Grants the client up to count free object ids and sends them.
	virtual void SendObjectIds(const ClientRef& client, int count) = 0;

	// The synchronisation style sent in each frame message.
	virtual uint8_t GetSyncStyle() = 0;

	// The lockdown mode of the client's routing bucket; 3 is strict.
	virtual int GetEntityLockdownMode(const ClientRef& client) = 0;

	// svSync: a game-state payload the client sent wrapped in a route
	// message while Tandem is on.
	virtual void ParseGameStatePacket(const ClientRef& client, const std::vector<uint8_t>& packet) = 0;

	virtual uint32_t GetClientRoutingBucket(const ClientRef& client) = 0;

	// Whether the client's player entity is relevant to the client in that
	// slot; false without a player entity.
	virtual bool IsPlayerRelevantToSlot(const ClientRef& client, uint32_t slotId) = 0;

	// The decision on a msgNetGameEventV2 from the client to the kept
	// targets; called on the thread that received it.
	virtual NetGameEventDecision HandleNetGameEventV2(const ClientRef& client, const std::vector<uint16_t>& targets,
	                                                  const NetGameEventV2Record& record) = 0;

	// Walks every entity with the entity list locked: f must not change it.
	virtual void ForAllEntities(const std::function<void(sync::Entity*)>& f) = 0;

	// svSync: stores the factory's bag on the entity of that object id;
	// false when there is no such entity.
	virtual bool SetEntityStateBag(uint32_t objectId, const std::function<std::shared_ptr<StateBag>()>& factory) = 0;
};

}

DECLARE_INSTANCE_TYPE(ky::ServerGameStatePublic)
