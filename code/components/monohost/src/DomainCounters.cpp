/*
 * Keeps byte totals per id, in a plain array for small ids and a probed table for the rest, where
 * Add and Get find their bucket the same way.
 */
#include "DomainCounters.h"

namespace ky::mono
{
void DomainCounters::Clear()
{
	m_small.fill(0);
	m_large.fill({});
	m_largeUsed = 0;
}

// The unsigned cast lets negative ids in: -1 becomes 4294967295 and starts at bucket 255.
std::size_t DomainCounters::FindSlot(int32_t domainId) const
{
	// Linear probing; one bucket more than entries keeps an empty one for
	// lookups of ids that are absent.
	std::size_t slot = static_cast<uint32_t>(domainId) % kBuckets;
	while (m_large[slot].used && m_large[slot].id != domainId)
	{
		slot = (slot + 1) % kBuckets;
	}
	return slot;
}

bool DomainCounters::Add(int32_t domainId, uint64_t bytes)
{
	if (domainId >= 0 && domainId < kSmallIds)
	{
		m_small[domainId] += bytes;
		return true;
	}
	std::size_t slot = FindSlot(domainId);
	Entry& entry = m_large[slot];
	if (!entry.used)
	{
		// A full table still adds to ids it already holds.
		if (m_largeUsed == kLargeCapacity)
		{
			return false;
		}
		entry = {domainId, true, 0};
		++m_largeUsed;
	}
	entry.bytes += bytes;
	return true;
}

uint64_t DomainCounters::Get(int32_t domainId) const
{
	if (domainId >= 0 && domainId < kSmallIds)
	{
		return m_small[domainId];
	}
	const Entry& entry = m_large[FindSlot(domainId)];
	return entry.used ? entry.bytes : 0;
}
}
