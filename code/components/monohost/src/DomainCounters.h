#pragma once

// Managed bytes per Mono domain id, as counted by one heap walk. Ids below
// 128 index a plain array; other ids go into a table of fixed storage that
// never grows: once its 4096 entries are taken, further ids are not counted.

#include <array>
#include <cstddef>
#include <cstdint>

namespace ky::mono
{
class DomainCounters
{
public:
	static constexpr int32_t kSmallIds = 128;
	static constexpr std::size_t kLargeCapacity = 4096;

	void Clear();
	// Adds to the id's count; false when the id found no room.
	bool Add(int32_t domainId, uint64_t bytes);
	// 0 for an id the last walk did not see; never adds an entry.
	uint64_t Get(int32_t domainId) const;

private:
	struct Entry
	{
		int32_t id;
		bool used;
		uint64_t bytes;
	};

	static constexpr std::size_t kBuckets = kLargeCapacity + 1;

	std::size_t FindSlot(int32_t domainId) const;

	std::array<uint64_t, kSmallIds> m_small{};
	std::array<Entry, kBuckets> m_large{};
	std::size_t m_largeUsed = 0;
};
}
