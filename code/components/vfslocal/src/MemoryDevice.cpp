/*
 * Serves reads straight from process memory. Opening parses the path, checks it against the
 * registered regions and stores the address, length and a position under a tagged handle. Later
 * calls use only that record and don't consult the regions again, so the memory must stay in place
 * until its handles are closed.
 */
#include "VFSMemoryDevice.h"

#include "TaggedRecords.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace vfs
{
namespace
{
// position never exceeds length: Read and Seek both keep to this, and Read's subtraction relies on
// it.
struct HandleRecord
{
	const uint8_t* base;
	uint64_t position;
	uint32_t length;
};

// Handles of every memory device; never destroyed, as handles may be
// closed while the process ends.
TaggedRecords<HandleRecord>& Records()
{
	// The tag must differ from those of descriptors and directory listings, or their handles could
	// be mistaken for these.
	static auto* records = new TaggedRecords<HandleRecord>(0x4D45);
	return *records;
}

HandleRecord* RecordOf(Device::THandle handle)
{
	return Records().Find(handle);
}
}

std::optional<MemoryPath> MemoryDevice::Resolve(const std::string& path)
{
	std::optional<MemoryPath> parsed = ParseMemoryPath(path);
	if (!parsed)
	{
		return std::nullopt;
	}

	std::shared_lock lock(m_regionLock);
	for (const auto& region : m_regions)
	{
		// Compares offsets instead of end addresses, which could wrap. With base 0x1000 and length
		// 0x100, address 0x10F0 leaves 0x10 bytes, so length 0x10 passes and 0x11 doesn't. The
		// range must fit in one region; two adjacent ones are not joined.
		if (parsed->address >= region.base && parsed->address - region.base <= region.length &&
		    parsed->length <= region.length - (parsed->address - region.base))
		{
			return parsed;
		}
	}
	return std::nullopt;
}

Device::THandle MemoryDevice::Open(const std::string& path, bool readOnly)
{
	std::optional<MemoryPath> resolved = readOnly ? Resolve(path) : std::nullopt;
	if (!resolved)
	{
		return InvalidHandle;
	}
	return Records().Add(HandleRecord{reinterpret_cast<const uint8_t*>(resolved->address), 0, resolved->length});
}

Device::THandle MemoryDevice::OpenBulk(const std::string& path, uint64_t* baseOffset)
{
	*baseOffset = 0;
	return Open(path, true);
}

size_t MemoryDevice::Read(THandle handle, void* buffer, size_t length)
{
	HandleRecord* record = RecordOf(handle);
	if (!record)
	{
		return InvalidSize;
	}
	// At the end this gives 0, which callers can tell from InvalidSize for an unknown handle.
	size_t count = std::min<uint64_t>(length, record->length - record->position);
	std::memcpy(buffer, record->base + record->position, count);
	record->position += count;
	return count;
}

size_t MemoryDevice::ReadBulk(THandle handle, uint64_t offset, void* buffer, size_t length)
{
	HandleRecord* record = RecordOf(handle);
	if (!record)
	{
		return InvalidSize;
	}
	// Must come before the subtraction below, which would wrap for an offset past the end. The
	// handle's position is neither used nor moved here.
	if (offset >= record->length)
	{
		return 0;
	}
	size_t count = std::min<uint64_t>(length, record->length - offset);
	std::memcpy(buffer, record->base + offset, count);
	return count;
}

size_t MemoryDevice::Seek(THandle handle, int64_t offset, int origin)
{
	HandleRecord* record = RecordOf(handle);
	if (!record)
	{
		return InvalidSize;
	}
	int64_t target;
	switch (origin)
	{
		case kSeekBegin:
			target = offset;
			break;
		case kSeekCurrent:
			target = static_cast<int64_t>(record->position) + offset;
			break;
		case kSeekEnd:
			// Counts back from the end: length 10 and offset 3 give position 7.
			target = static_cast<int64_t>(record->length) - offset;
			break;
		default:
			return record->position;
	}
	// Clamping keeps the position within 0 to length, so seeking too far lands on the end.
	record->position = static_cast<uint64_t>(std::clamp<int64_t>(target, 0, record->length));
	return record->position;
}

bool MemoryDevice::Close(THandle handle)
{
	return Records().Remove(handle).has_value();
}

bool MemoryDevice::CloseBulk(THandle handle)
{
	return Close(handle);
}

size_t MemoryDevice::GetLength(const std::string& path)
{
	std::optional<MemoryPath> resolved = Resolve(path);
	return resolved ? resolved->length : InvalidSize;
}

size_t MemoryDevice::GetLength(THandle handle)
{
	HandleRecord* record = RecordOf(handle);
	return record ? record->length : InvalidSize;
}

bool MemoryDevice::ExtensionCtl(int32_t code, void* record, size_t recordSize)
{
	// The size is checked before the record is cast and read.
	if (code != MemoryRegionCtl || recordSize != sizeof(MemoryRegionData))
	{
		return false;
	}
	const auto* data = static_cast<const MemoryRegionData*>(record);
	Region region{reinterpret_cast<uintptr_t>(data->base), data->length};

	std::unique_lock lock(m_regionLock);
	if (data->add)
	{
		m_regions.push_back(region);
		return true;
	}
	// Withdrawal needs the same base and length as the registration. Duplicates are stored
	// separately, so each call removes one of them.
	auto it = std::find_if(m_regions.begin(), m_regions.end(),
	                       [&](const Region& r) { return r.base == region.base && r.length == region.length; });
	if (it == m_regions.end())
	{
		return false;
	}
	m_regions.erase(it);
	return true;
}
}
