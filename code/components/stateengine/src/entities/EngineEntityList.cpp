// The engine's entity list: entities enter and leave it (peds also the list
// of those that take seats), and scripts walk it through a view of each.

#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/core/GameTraits.h"
#include "stateengine/src/entities/EntityList.h"
#include "stateengine/src/sync/SyncTreeBase.h"

#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace ky
{
namespace
{
// Indexed by the population type number, so the order matters: 7 gives POPTYPE_MISSION.
constexpr std::string_view kPopulationTypeTexts[] = {
	"POPTYPE_UNKNOWN", "POPTYPE_RANDOM_PERMANENT", "POPTYPE_RANDOM_PARKED", "POPTYPE_RANDOM_PATROL",
	"POPTYPE_RANDOM_SCENARIO", "POPTYPE_RANDOM_AMBIENT", "POPTYPE_PERMANENT", "POPTYPE_MISSION",
	"POPTYPE_REPLAY", "POPTYPE_CACHE", "POPTYPE_TOOL",
};

// The strong reference keeps the entity alive as long as its view. Getters that read the sync tree
// fall back on zeros when there is none.
class EntityImpl final : public sync::Entity
{
public:
	explicit EntityImpl(sync::SyncEntityRef entity) : m_entity(std::move(entity)) {}

	bool IsPlayer() override { return m_entity->type == game::kServed.playerType; }
	ClientRef GetOwner() override { return m_entity->GetOwner(); }

	void GetPosition(float position[3]) override
	{
		position[0] = position[1] = position[2] = 0.0f;
		if (m_entity->syncTree)
		{
			m_entity->syncTree->GetPosition(position);
		}
	}

	uint32_t GetId() override { return m_entity->objectId; }

	std::string GetPopType() override
	{
		uint32_t type = 0;
		if (m_entity->syncTree)
		{
			m_entity->syncTree->GetPopulationType(type);
		}
		// Without a tree the type stays 0 and reads as POPTYPE_UNKNOWN; a number past the table,
		// 11 or more, gives an empty string.
		return type < std::size(kPopulationTypeTexts) ? std::string(kPopulationTypeTexts[type]) : std::string();
	}

	uint32_t GetModel() override
	{
		uint32_t model = 0;
		if (m_entity->syncTree)
		{
			m_entity->syncTree->GetModelHash(model);
		}
		return model;
	}

	std::string GetType() override
	{
		return std::string(game::kServed.entityTypeName(m_entity->type));
	}

private:
	sync::SyncEntityRef m_entity;
};
}

// Takes no lock: the caller must hold entityListLock exclusively, as CreateEntityFromTree does.
void ServerGameState::InsertIntoEntityList(const sync::SyncEntityRef& entity)
{
	entityList.insert(entity);
	if (game::kServed.TracksSeat(entity->type))
	{
		pedList.insert(entity);
	}
}

void ServerGameState::EraseFromEntityList(const sync::SyncEntityRef& entity)
{
	entityList.erase(entity);
	// Needs no type test, since erasing an entity that is not in the list only returns false.
	pedList.erase(entity);
}

void ServerGameState::ForAllEntities(const std::function<void(sync::Entity*)>& f)
{
	// Held through every callback, so f must not create an entity: that takes the same lock
	// exclusively and would wait for this walk.
	std::shared_lock lock(entityListLock);
	for (const sync::SyncEntityRef& entity : entityList)
	{
		// The view lives for one call only; f must not keep the pointer.
		EntityImpl view(entity);
		f(&view);
	}
}
}
