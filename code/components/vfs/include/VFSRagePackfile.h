#pragma once

// A read-only device over an RPF2 packfile: a directory tree of files stored
// without compression. The archive is a file on another device, read only
// through that device's bulk reads, so an archive inside another archive or
// in memory works the same. Enciphered tables of contents are refused, and
// every count, offset and name of the table is checked when the archive is
// opened, so a crafted archive is refused rather than read out of bounds.

#include "VFSPackfileDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vfs
{
template<typename TSlot>
class HandleTable;

class KY_EXPORT RagePackfile : public PackfileDevice
{
public:
	struct Header
	{
		uint32_t magic;
		uint32_t tocSize;
		uint32_t entryCount;
		uint32_t unused;
		uint32_t encrypted;
	};

	struct Entry
	{
		uint32_t nameOffset;
		uint32_t size;
		uint32_t offsetOrIndex;
		uint32_t unused;

		bool IsDirectory() const { return (offsetOrIndex & 0x80000000) != 0; }
		uint32_t OffsetOrIndex() const { return offsetOrIndex & 0x7FFFFFFF; }
		uint32_t NameOffset() const { return nameOffset; }
		// Directories only.
		uint32_t FirstChild() const { return OffsetOrIndex(); }
		uint32_t ChildCount() const { return size; }
	};

	struct HandleData
	{
		Entry entry{};
		uint64_t position = 0;
	};

	RagePackfile();
	~RagePackfile() override;

	bool OpenArchive(const std::string& path);
	// On failure, also writes a short reason into errorText.
	bool OpenArchive(const std::string& path, std::string* errorText);

	THandle Open(const std::string& path, bool readOnly) override;
	THandle OpenBulk(const std::string& path, uint64_t* baseOffset) override;

	size_t Read(THandle handle, void* buffer, size_t length) override;
	size_t Seek(THandle handle, int64_t offset, int origin) override;
	bool Close(THandle handle) override;

	size_t GetLength(const std::string& path) override;
	size_t GetLength(THandle handle) override;

	THandle FindFirst(const std::string& directory, FindData* data) override;
	bool FindNext(THandle handle, FindData* data) override;
	void FindClose(THandle handle) override;

	bool ExtensionCtl(int32_t code, void* record, size_t recordSize) override;

	// The tree view the shared path lookup walks.
	bool IsDirectory(uint32_t index) const { return m_entries[index].IsDirectory(); }
	uint32_t FirstChild(uint32_t index) const { return m_entries[index].FirstChild(); }
	uint32_t ChildCount(uint32_t index) const { return m_entries[index].ChildCount(); }
	const char* Name(uint32_t index) const { return m_names.data() + m_entries[index].NameOffset(); }

private:
	const Entry* FindEntry(const std::string& path) const;
	void FillFindData(const Entry& entry, FindData* data) const;

	Header m_header{};
	std::vector<Entry> m_entries;
	std::vector<char> m_names;
	std::unique_ptr<HandleTable<HandleData>> m_handles;
};
}
