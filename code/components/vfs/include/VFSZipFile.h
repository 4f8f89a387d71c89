#pragma once

// A read-only device over a zip archive held in a file of another device (on
// disk, in memory, inside a packfile). The central directory is indexed once;
// each open file then gets its own zip reader over the archive's shared
// handles, so files of one archive can be read at the same time on different
// handles. Names are matched by their exact bytes. No listings, no bulk
// access (the base device's refusals stand for listings, bulk opens and reads,
// and every extension code).

#include "VFSDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace vfs
{
template<typename TSlot>
class HandleTable;

class KY_EXPORT ZipFile : public Device
{
public:
	struct Entry
	{
		// Where the entry's record sits in the central directory, as the zip
		// library reports it.
		uint64_t position = 0;
		uint64_t fileNumber = 0;
		uint64_t size = 0;
	};

	struct HandleData;

	ZipFile();
	~ZipFile() override;

	bool OpenArchive(const std::string& path);

	THandle Open(const std::string& path, bool readOnly) override;

	size_t Read(THandle handle, void* buffer, size_t length) override;
	size_t Seek(THandle handle, int64_t offset, int origin) override;
	bool Close(THandle handle) override;
	bool CloseBulk(THandle handle) override;

	size_t GetLength(const std::string& path) override;
	size_t GetLength(THandle handle) override;

	void SetPathPrefix(const std::string& prefix) override;

private:
	const Entry* FindEntry(const std::string& path) const;
	// Positions the slot's reader at the start of its entry.
	bool Rewind(HandleData& slot);
	// Reads and drops up to count bytes; false on a read error.
	bool Skip(HandleData& slot, uint64_t count);

	fwRefContainer<Device> m_parentDevice;
	THandle m_parentHandle = InvalidHandle;
	THandle m_parentStreamHandle = InvalidHandle;
	uint64_t m_parentBase = 0;
	std::string m_pathPrefix;
	std::unique_ptr<HandleTable<HandleData>> m_handles;
	std::unordered_map<std::string, Entry> m_entries;
};
}
