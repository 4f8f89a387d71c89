#pragma once

// A read-only device over regions of this process's memory, reached through
// "memory:$<hex address>,<decimal length>" paths (anything after the length
// is ignored). Only bytes inside a region registered with MemoryRegionCtl
// (see VFSMemoryRegion.h) can be opened. A handle names a record holding the
// region and a position, looked up on each call so that a closed or foreign
// handle is refused; it belongs to one thread at a time.
// Paths are parsed whole, so a mount prefix changes nothing; there are no
// listings.

#include "VFSDevice.h"
#include "VFSMemoryRegion.h"

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <vector>

namespace vfs
{
struct MemoryPath
{
	uintptr_t address;
	uint32_t length;
};

// Parses the lower-case form; nothing for anything else.
KY_EXPORT std::optional<MemoryPath> ParseMemoryPath(std::string_view path);

class KY_EXPORT MemoryDevice : public Device
{
public:
	THandle Open(const std::string& path, bool readOnly) override;
	THandle OpenBulk(const std::string& path, uint64_t* baseOffset) override;

	size_t Read(THandle handle, void* buffer, size_t length) override;
	size_t ReadBulk(THandle handle, uint64_t offset, void* buffer, size_t length) override;
	size_t Seek(THandle handle, int64_t offset, int origin) override;
	bool Close(THandle handle) override;
	bool CloseBulk(THandle handle) override;

	size_t GetLength(const std::string& path) override;
	size_t GetLength(THandle handle) override;

	bool ExtensionCtl(int32_t code, void* record, size_t recordSize) override;

private:
	struct Region
	{
		uintptr_t base;
		uint64_t length;
	};

	// A parsed path that lies inside a registered region.
	std::optional<MemoryPath> Resolve(const std::string& path);

	// Guards m_regions; registration and lookup may come from any thread.
	std::shared_mutex m_regionLock;
	std::vector<Region> m_regions;
};
}
