#pragma once

// The memory device opens "memory:$<address>,<length>" paths, but only inside
// regions registered with it: a path names bytes, and outside text must not
// be able to name arbitrary addresses of the process. A MemoryRegion
// registers its bytes for as long as it lives; the owner keeps them alive and
// unchanged until every handle opened on them is closed.

#include "KyExport.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vfs
{
// ExtensionCtl code the memory device answers with a MemoryRegionData record.
constexpr int32_t MemoryRegionCtl = 0x30001;

struct MemoryRegionData
{
	const void* base;
	uint64_t length;
	bool add; // false: withdraw the region that starts at base
};

class KY_EXPORT MemoryRegion
{
public:
	// Regions longer than a signed 32-bit length cannot be named by a path
	// and are not registered (GetPath() stays empty).
	MemoryRegion(const void* base, size_t length);
	~MemoryRegion();

	MemoryRegion(const MemoryRegion&) = delete;
	MemoryRegion& operator=(const MemoryRegion&) = delete;

	// "memory:$<address>,<length>"; callers may append more after it.
	const std::string& GetPath() const { return m_path; }

private:
	const void* m_base;
	size_t m_length;
	std::string m_path;
};
}
