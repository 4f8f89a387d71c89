#pragma once

// A device opens paths and hands out numeric handles, like a small file-system
// driver. Every device receives full paths (mount prefix included) and strips
// its own prefix. Failures are values, never exceptions: a handle-returning
// operation gives InvalidHandle, a count, position or length gives all bits
// set (InvalidSize), a read at the end of a file gives 0.
//
// Handles carry a position and belong to one thread at a time. Bulk handles
// carry none: ReadBulk takes an absolute offset inside the device's backing
// store, and OpenBulk says where the file's data begins in it.

#include "KyExport.h"
#include "fwRefCountable.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vfs
{
// One directory entry.
struct FindData
{
	std::string name;
	uint32_t attributes = 0;
	uint64_t length = 0;
};

// The attribute bit that marks a directory; archive devices set no other.
constexpr uint32_t kAttributeDirectory = 0x10;
// What GetAttributes answers for a path that does not exist.
constexpr uint32_t kAttributesMissing = 0xFFFFFFFF;

// Codes of Device::ExtensionCtl. A device refuses (false) a code it does not
// know, or a record size other than the one the code expects.
enum ExtensionCode : int32_t
{
	// FileIdData: the identity of an open file on its volume.
	FileIdCtl = 0x10003,
	// std::string: the device's text for its last failure. No device answers
	// it; callers preset the string with "Unsupported GetLastError call".
	LastErrorCtl = 0x10004,
	// HardLinkData: make newPath a hard link to the file existingPath names.
	HardLinkCtl = 0x10005,
	// ResourceFlagsData: the compiled-resource header of a file; the size
	// argument is not looked at.
	ResourceFlagsCtl = 0x20001,
	// ReplaceFileData: move `from` onto `to` in one step, replacing the file
	// `to` names, so a reader of `to` finds the old file or the new one and
	// never none. RenameFile refuses an existing target; a file saved over
	// again needs this.
	ReplaceFileCtl = 0x30002,
	// OwnerOnlyFileData: make a new file that only its owner may read or
	// write, for a file that holds secrets, and open it to be written. The
	// path must name nothing yet, not even a link: a file left from before
	// may be readable by others or held open by someone, and a link may lead
	// anywhere, so neither is reused.
	CreateOwnerOnlyCtl = 0x30003,
};

struct FileIdData
{
	uint64_t handle;
	uint8_t id[16];
};
static_assert(sizeof(FileIdData) == 24);

struct HardLinkData
{
	std::string existingPath;
	std::string newPath;
};

struct ReplaceFileData
{
	std::string from;
	std::string to;
};

struct OwnerOnlyFileData
{
	std::string path;
	// Set by the device: the new file's handle.
	uint64_t handle;
};

struct ResourceFlagsData
{
	const char* name;
	uint32_t version;
	uint32_t systemFlags;
	uint32_t graphicsFlags;
};

class KY_EXPORT Device : public fwRefCountable
{
public:
	using THandle = uint64_t;

	static constexpr THandle InvalidHandle = ~static_cast<THandle>(0);
	static constexpr size_t InvalidSize = ~static_cast<size_t>(0);

	enum SeekOrigin : int
	{
		kSeekBegin = 0,
		kSeekCurrent = 1,
		kSeekEnd = 2,
	};

	virtual THandle Open(const std::string& path, bool readOnly) = 0;
	virtual THandle OpenBulk(const std::string& path, uint64_t* baseOffset);
	virtual THandle Create(const std::string& path);

	virtual size_t Read(THandle handle, void* buffer, size_t length) = 0;
	virtual size_t ReadBulk(THandle handle, uint64_t offset, void* buffer, size_t length);
	virtual size_t Write(THandle handle, const void* buffer, size_t length);
	virtual size_t WriteBulk(THandle handle, uint64_t offset, const void* buffer, size_t length);

	// Origin 2 with offset 0 yields the length on every device. For other
	// offsets from the end, archive and memory devices count backwards (the
	// length minus the offset) and the local device follows the platform.
	virtual size_t Seek(THandle handle, int64_t offset, int origin) = 0;

	virtual bool Close(THandle handle) = 0;
	virtual bool CloseBulk(THandle handle);

	virtual bool RemoveFile(const std::string& path);
	virtual bool RenameFile(const std::string& from, const std::string& to);
	virtual bool CreateDirectoryW(const std::string& path);
	virtual bool RemoveDirectoryW(const std::string& path);

	virtual uint32_t GetAttributes(const std::string& path);
	virtual size_t GetLength(const std::string& path);
	virtual size_t GetLength(THandle handle);
	// Seconds since 1970-01-01 UTC, 0 when unknown.
	virtual int64_t GetModifiedTime(const std::string& path);

	// Listings are optional too: a device without them finds nothing.
	virtual THandle FindFirst(const std::string& directory, FindData* data);
	virtual bool FindNext(THandle handle, FindData* data);
	virtual void FindClose(THandle handle);

	virtual void SetPathPrefix(const std::string& prefix);

	virtual bool ExtensionCtl(int32_t code, void* record, size_t recordSize);
};
}
