#pragma once

// A read-only device over an RPF7 packfile whose table of contents is not
// enciphered. Files, compiled resources among them, are stored plain or as
// raw deflate streams (a stored size that is not 0) inflated on reading.
// Reads stop at the word at offset 8 of the entry, which is a plain file's
// size and a resource's system flags; listings report the stored size, and
// a path's length is the stored size for a resource. Like the RPF2
// device it reads its archive only through the parent device's bulk reads,
// and it checks every count, offset and name of the table when the archive is
// opened. A corrupt compressed stream is a read error (all bits set), never
// the end of the process. Signed archives can be checked by a process-wide
// callback, set before archives are opened.

#include "VFSPackfileDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vfs
{
template<typename TSlot>
class HandleTable;

class KY_EXPORT RagePackfile7 : public PackfileDevice
{
public:
	struct Header
	{
		uint32_t magic;
		uint32_t entryCount;
		uint32_t namesSize;
		uint32_t encryption;
	};

	struct Entry
	{
		uint64_t packed;
		uint32_t word8;
		uint32_t word12;

		uint32_t NameOffset() const { return static_cast<uint32_t>(packed & 0xFFFF); }
		uint32_t StoredSize() const { return static_cast<uint32_t>((packed >> 16) & 0xFFFFFF); }
		uint32_t BlockOffset() const { return static_cast<uint32_t>((packed >> 40) & 0x7FFFFF); }
		bool IsResource() const { return (packed >> 63) != 0; }
		bool IsDirectory() const { return BlockOffset() == 0x7FFFFF && !IsResource(); }
		// Where reads stop: a plain file's size, a resource's system flags.
		uint64_t ReadSize() const { return word8; }
		bool IsCompressed() const { return !IsDirectory() && StoredSize() != 0; }
		uint64_t DataOffset() const { return static_cast<uint64_t>(BlockOffset()) * 512; }
		// Directories only.
		uint32_t FirstChild() const { return word8; }
		uint32_t ChildCount() const { return word12; }
	};

	// Gets the 256-byte signature block and a copy of the entry table.
	using ValidationCallback = std::function<bool(const std::vector<uint8_t>&, const std::vector<uint8_t>&)>;

	struct HandleData;

	RagePackfile7();
	~RagePackfile7() override;

	bool OpenArchive(const std::string& path, bool requireSigned);

	// Applies to archives opened afterwards.
	static void SetValidationCallback(ValidationCallback callback);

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
	size_t ReadStored(HandleData& slot, void* buffer, size_t length);
	size_t Inflate(HandleData& slot, uint8_t* buffer, size_t length);

	Header m_header{};
	std::unique_ptr<HandleTable<HandleData>> m_handles;
	std::vector<Entry> m_entries;
	std::vector<char> m_names;
};
}
