/*
 * Keeps entity references in a vector without gaps, beside a map from each entity to its place.
 * The two must change together: insert undoes a half-made entry when a step throws, and erase
 * fills the gap with the last node.
 */
#include "stateengine/src/entities/EntityList.h"

#include <utility>

namespace ky
{
bool EntityList::insert(const sync::SyncEntityRef& entity)
{
	if (m_places.contains(entity.get()))
	{
		return false;
	}
	sync::SyncEntityRef* node = m_nodes.new_object<sync::SyncEntityRef>(entity);
	try
	{
		m_order.push_back(node);
		m_places.emplace(entity.get(), m_order.size() - 1);
	}
	catch (...)
	{
		// If push_back itself threw, the node never got in and there is nothing to pop.
		if (!m_order.empty() && m_order.back() == node)
		{
			m_order.pop_back();
		}
		m_nodes.delete_object(node);
		throw;
	}
	return true;
}

bool EntityList::erase(const sync::SyncEntityRef& entity)
{
	auto found = m_places.find(entity.get());
	if (found == m_places.end())
	{
		return false;
	}
	const size_t place = found->second;
	m_places.erase(found);
	sync::SyncEntityRef* leaving = std::exchange(m_order[place], m_order.back());
	m_order.pop_back();
	// Of three entities, erasing place 0 moves the one at 2 there; erasing place 2 moves none.
	if (place < m_order.size())
	{
		m_places.find(m_order[place]->get())->second = place;
	}
	// Last: the record may go with this reference.
	m_nodes.delete_object(leaving);
	return true;
}

void EntityList::clear()
{
	m_places.clear();
	for (sync::SyncEntityRef* node : std::exchange(m_order, {}))
	{
		m_nodes.delete_object(node);
	}
}
}
