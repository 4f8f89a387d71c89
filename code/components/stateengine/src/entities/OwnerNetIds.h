#pragma once

// ky::OwnerNetIds: the net ids of the registry's connected clients for one
// collection, found by an entity's owner reference without touching the
// client's counts. Many entities share one owner: locking the weak
// reference of each would make every collecting thread write the same
// control block, which then bounces between their caches.
//
// Threads: Fill on svSync before the walk; Of on the walk's task-pool
// threads, which only read the table, while no one changes the owner
// references they pass in.

#include "clients/Client.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ky
{
class OwnerNetIds
{
public:
	// The clients (those the registry serves, not those dropping), with the
	// net id each was given; the table's room is kept for the next pass.
	void Fill(std::span<const ClientRef> clients);

	// The owner's net id, -1 for no owner or one that is gone: as locking the
	// reference would say. An owner the table does not hold (one that left
	// the registry, or had no net id when it was filled) is locked.
	int64_t Of(const ClientWeakRef& owner) const;

private:
	struct Slot
	{
		const void* key = nullptr;
		uint32_t netId = 0;
	};

	size_t Home(const void* key) const;

	std::vector<Slot> m_filled;
	// Open addressing, a power of two at least twice the clients.
	std::vector<Slot> m_slots;
	int m_shift = 64;
};
}
