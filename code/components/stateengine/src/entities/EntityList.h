#pragma once

// ky::EntityList: entities of the world, each held once by a strong
// reference, in places 0 to size() - 1. Every pass reads the whole list
// several times on the task pool: a place is found without a walk, where a
// tree's nodes could be walked by one thread alone, one miss after another.
// Each reference has a node of its own, whose address holds until its entity
// leaves: the pass's candidates point at it. An entity that leaves gives its
// place to the last one. No lock of its own: the engine's entityListLock
// guards it.

#include "stateengine/src/records/Pool.h"

#include <boost/iterator/indirect_iterator.hpp>

#include <cstddef>
#include <memory_resource>
#include <unordered_map>
#include <vector>

namespace ky
{
class EntityList
{
public:
	using const_iterator =
	    boost::indirect_iterator<std::vector<sync::SyncEntityRef*>::const_iterator, const sync::SyncEntityRef>;

	// The nodes, and the index of the places, take their memory from the
	// resource.
	explicit EntityList(std::pmr::memory_resource* nodes) : m_nodes(nodes), m_places(nodes) {}
	EntityList(const EntityList&) = delete;
	EntityList& operator=(const EntityList&) = delete;
	~EntityList() { clear(); }

	// False when the entity is in the list already.
	bool insert(const sync::SyncEntityRef& entity);
	// False when the entity is not in the list.
	bool erase(const sync::SyncEntityRef& entity);
	void clear();

	size_t size() const { return m_order.size(); }
	bool empty() const { return m_order.empty(); }
	const sync::SyncEntityRef& operator[](size_t place) const { return *m_order[place]; }
	const_iterator begin() const { return const_iterator(m_order.begin()); }
	const_iterator end() const { return const_iterator(m_order.end()); }

private:
	std::pmr::polymorphic_allocator<sync::SyncEntityRef> m_nodes;
	std::vector<sync::SyncEntityRef*> m_order;
	std::pmr::unordered_map<const sync::SyncEntityState*, size_t> m_places;
};

// The engine's lists (ServerGameState::entityList and pedList) and their
// nodes, in blocks of their own: every pass reads the whole list several
// times, and nodes spread over the heap made each read a cache miss.
struct EntityLists
{
	std::pmr::unsynchronized_pool_resource nodes;
	EntityList all{&nodes};
	EntityList peds{&nodes};
};
}
