// The local device on POSIX calls: positioned reads with pread, moves that
// never overwrite with renameat2(RENAME_NOREPLACE), replacing moves with
// rename(2), hard links with link(2) to the final path /proc/self/fd reports
// for the open file.
//
// A descriptor is handed out with kLocalTag in bits 48-62: archive handles
// are small slot indices and listing and memory handles carry tags of their
// own, so the tag tells a descriptor apart from any other device's handle:
// hard-linking relies on that, and a foreign handle is refused instead of
// reaching some unrelated descriptor. Listings are records looked up by
// their handle, so a closed or foreign one is refused too.

#include "VFSLocalDevice.h"

#include "FileAttributes.h"
#include "TaggedRecords.h"
#include "VFSManager.h"
#include "VFSPath.h"

#include "Error.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vfs
{
namespace
{
constexpr uint64_t kLocalTag = 0x4C46ull << 48;
constexpr uint64_t kTagMask = 0x7FFFull << 48;

Device::THandle HandleOf(int fd)
{
	return kLocalTag | static_cast<uint32_t>(fd);
}

int DescriptorOf(Device::THandle handle)
{
	return static_cast<int>(static_cast<uint32_t>(handle));
}

// A directory listing in progress.
struct FindRecord
{
	DIR* directory;
};

// Listings of every local device; never destroyed, as listings may be
// closed while the process ends.
TaggedRecords<FindRecord>& Listings()
{
	static auto* listings = new TaggedRecords<FindRecord>(0x4C44);
	return *listings;
}

bool FillFindData(DIR* directory, FindData* data)
{
	errno = 0;
	dirent* entry = readdir(directory);
	if (!entry)
	{
		return false;
	}
	data->name = entry->d_name;
	struct stat info{};
	if (fstatat(dirfd(directory), entry->d_name, &info, 0) == 0)
	{
		data->attributes = AttributesOf(info);
		data->length = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
	}
	else
	{
		// A dangling link: listed, but nothing can be said about it.
		data->attributes = 0;
		data->length = 0;
	}
	return true;
}

template<typename Call>
auto RetryInterrupted(Call call)
{
	decltype(call()) result;
	do
	{
		result = call();
	} while (result < 0 && errno == EINTR);
	return result;
}
}

LocalDevice::LocalDevice(const std::string& root)
{
	std::string absolute = root;
	if (absolute.empty() || absolute.front() != '/')
	{
		char cwd[PATH_MAX];
		absolute = std::string(getcwd(cwd, sizeof(cwd)) ? cwd : "") + "/" + root;
	}
	m_root = NormalisePath(absolute).value_or("/");
	while (m_root.size() > 1 && m_root.back() == '/')
	{
		m_root.pop_back();
	}
}

bool LocalDevice::IsLocalHandle(THandle handle)
{
	return handle != InvalidHandle && (handle & kTagMask) == kLocalTag;
}

std::optional<std::string> LocalDevice::Confine(const std::string& path) const
{
	if (m_root.empty())
	{
		return path;
	}
	std::string absolute = path;
	if (absolute.empty() || absolute.front() != '/')
	{
		char cwd[PATH_MAX];
		if (!getcwd(cwd, sizeof(cwd)))
		{
			return std::nullopt;
		}
		absolute = std::string(cwd) + "/" + path;
	}
	std::optional<std::string> normalised = NormalisePath(absolute);
	if (!normalised)
	{
		return std::nullopt;
	}
	const std::string& root = m_root;
	bool inside = root == "/" || *normalised == root || *normalised == root + "/" ||
	              normalised->compare(0, root.size() + 1, root + "/") == 0;
	if (!inside)
	{
		return std::nullopt;
	}
	return normalised;
}

Device::THandle LocalDevice::OpenDescriptor(const std::string& path, int flags, mode_t mode)
{
	std::optional<std::string> hostPath = Confine(path);
	if (!hostPath)
	{
		return InvalidHandle;
	}
	int fd = RetryInterrupted([&] { return ::open(hostPath->c_str(), flags | O_CLOEXEC, mode); });
	if (fd < 0)
	{
		return InvalidHandle;
	}
	// Directories are listed, not opened as files.
	struct stat info{};
	if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
	{
		::close(fd);
		return InvalidHandle;
	}
	return HandleOf(fd);
}

Device::THandle LocalDevice::Open(const std::string& path, bool readOnly)
{
	return OpenDescriptor(path, readOnly ? O_RDONLY : O_RDWR);
}

Device::THandle LocalDevice::OpenBulk(const std::string& path, uint64_t* baseOffset)
{
	*baseOffset = 0;
	return OpenDescriptor(path, O_RDONLY);
}

Device::THandle LocalDevice::Create(const std::string& path)
{
	return OpenDescriptor(path, O_RDWR | O_CREAT | O_TRUNC);
}

size_t LocalDevice::Read(THandle handle, void* buffer, size_t length)
{
	KY_ASSERT(handle != Device::InvalidHandle);
	if (!IsLocalHandle(handle))
	{
		return InvalidSize;
	}
	ssize_t count = RetryInterrupted([&] { return ::read(DescriptorOf(handle), buffer, length); });
	return count < 0 ? InvalidSize : static_cast<size_t>(count);
}

size_t LocalDevice::ReadBulk(THandle handle, uint64_t offset, void* buffer, size_t length)
{
	KY_ASSERT(handle != Device::InvalidHandle);
	if (!IsLocalHandle(handle) || offset > static_cast<uint64_t>(INT64_MAX))
	{
		return InvalidSize;
	}
	ssize_t count = RetryInterrupted(
		[&] { return ::pread(DescriptorOf(handle), buffer, length, static_cast<off_t>(offset)); });
	return count < 0 ? InvalidSize : static_cast<size_t>(count);
}

size_t LocalDevice::Write(THandle handle, const void* buffer, size_t length)
{
	KY_ASSERT(handle != Device::InvalidHandle);
	if (!IsLocalHandle(handle))
	{
		return InvalidSize;
	}
	ssize_t count = RetryInterrupted([&] { return ::write(DescriptorOf(handle), buffer, length); });
	return count < 0 ? InvalidSize : static_cast<size_t>(count);
}

size_t LocalDevice::WriteBulk(THandle, uint64_t, const void*, size_t)
{
	KY_ASSERT(!"Not implemented!");
	return InvalidSize;
}

size_t LocalDevice::Seek(THandle handle, int64_t offset, int origin)
{
	KY_ASSERT(handle != Device::InvalidHandle);
	if (!IsLocalHandle(handle))
	{
		return InvalidSize;
	}
	int whence;
	switch (origin)
	{
		case kSeekBegin:
			whence = SEEK_SET;
			break;
		case kSeekCurrent:
			whence = SEEK_CUR;
			break;
		case kSeekEnd:
			whence = SEEK_END;
			break;
		default:
			return InvalidSize;
	}
	off_t position = ::lseek(DescriptorOf(handle), static_cast<off_t>(offset), whence);
	return position < 0 ? InvalidSize : static_cast<size_t>(position);
}

bool LocalDevice::Close(THandle handle)
{
	return IsLocalHandle(handle) && ::close(DescriptorOf(handle)) == 0;
}

bool LocalDevice::CloseBulk(THandle handle)
{
	return Close(handle);
}

bool LocalDevice::RemoveFile(const std::string& path)
{
	std::optional<std::string> hostPath = Confine(path);
	return hostPath && ::unlink(hostPath->c_str()) == 0;
}

bool LocalDevice::RenameFile(const std::string& from, const std::string& to)
{
	std::optional<std::string> hostFrom = Confine(from);
	std::optional<std::string> hostTo = Confine(to);
	if (!hostFrom || !hostTo)
	{
		return false;
	}
	if (::renameat2(AT_FDCWD, hostFrom->c_str(), AT_FDCWD, hostTo->c_str(), RENAME_NOREPLACE) == 0)
	{
		return true;
	}
	if (errno != EINVAL && errno != ENOSYS)
	{
		return false;
	}
	// File systems without the no-replace flag: link(2) refuses an existing
	// target just as well, then the old name goes.
	return ::link(hostFrom->c_str(), hostTo->c_str()) == 0 && ::unlink(hostFrom->c_str()) == 0;
}

bool LocalDevice::CreateDirectoryW(const std::string& path)
{
	std::optional<std::string> hostPath = Confine(path);
	return hostPath && ::mkdir(hostPath->c_str(), 0777) == 0;
}

bool LocalDevice::RemoveDirectoryW(const std::string& path)
{
	std::optional<std::string> hostPath = Confine(path);
	return hostPath && ::rmdir(hostPath->c_str()) == 0;
}

uint32_t LocalDevice::GetAttributes(const std::string& path)
{
	std::optional<std::string> hostPath = Confine(path);
	struct stat info{};
	if (!hostPath || ::stat(hostPath->c_str(), &info) != 0)
	{
		return kAttributesMissing;
	}
	return AttributesOf(info);
}

size_t LocalDevice::GetLength(THandle handle)
{
	struct stat info{};
	if (!IsLocalHandle(handle) || ::fstat(DescriptorOf(handle), &info) != 0)
	{
		return InvalidSize;
	}
	return static_cast<size_t>(info.st_size);
}

int64_t LocalDevice::GetModifiedTime(const std::string& path)
{
	THandle handle = Open(path, true);
	if (handle == InvalidHandle)
	{
		return 0;
	}
	struct stat info{};
	int64_t seconds = ::fstat(DescriptorOf(handle), &info) == 0 ? static_cast<int64_t>(info.st_mtim.tv_sec) : 0;
	Close(handle);
	return seconds;
}

Device::THandle LocalDevice::FindFirst(const std::string& directory, FindData* data)
{
	std::optional<std::string> hostPath = Confine(directory);
	DIR* listing = hostPath ? ::opendir(hostPath->c_str()) : nullptr;
	if (!listing)
	{
		return InvalidHandle;
	}
	if (!FillFindData(listing, data))
	{
		::closedir(listing);
		return InvalidHandle;
	}
	return Listings().Add(FindRecord{listing});
}

bool LocalDevice::FindNext(THandle handle, FindData* data)
{
	FindRecord* record = Listings().Find(handle);
	return record && FillFindData(record->directory, data);
}

void LocalDevice::FindClose(THandle handle)
{
	if (std::optional<FindRecord> record = Listings().Remove(handle))
	{
		::closedir(record->directory);
	}
}

bool LocalDevice::MakeHardLink(const HardLinkData& link)
{
	std::optional<std::string> hostNew = Confine(link.newPath);
	fwRefContainer<Device> device = vfs::GetDevice(link.existingPath);
	if (!hostNew || !device)
	{
		return false;
	}
	THandle handle = device->Open(link.existingPath, true);
	if (handle == InvalidHandle)
	{
		return false;
	}

	// Only a descriptor has a final path; a file inside an archive has none.
	char finalPath[PATH_MAX];
	ssize_t length = -1;
	if (IsLocalHandle(handle))
	{
		std::string procPath = "/proc/self/fd/" + std::to_string(DescriptorOf(handle));
		length = ::readlink(procPath.c_str(), finalPath, sizeof(finalPath) - 1);
	}
	device->Close(handle);
	if (length <= 0 || static_cast<size_t>(length) >= sizeof(finalPath) - 1)
	{
		return false;
	}
	finalPath[length] = '\0';

	return ::link(finalPath, hostNew->c_str()) == 0 || errno == EEXIST;
}

bool LocalDevice::ExtensionCtl(int32_t code, void* record, size_t recordSize)
{
	if (code == FileIdCtl && recordSize == sizeof(FileIdData))
	{
		auto* data = static_cast<FileIdData*>(record);
		struct stat info{};
		if (!IsLocalHandle(data->handle) || ::fstat(DescriptorOf(data->handle), &info) != 0)
		{
			return false;
		}
		// The inode number, least significant byte first; the rest stays zero.
		std::memset(data->id, 0, sizeof(data->id));
		uint64_t inode = info.st_ino;
		for (int i = 0; i < 8; ++i)
		{
			data->id[i] = static_cast<uint8_t>(inode >> (8 * i));
		}
		return true;
	}
	if (code == HardLinkCtl && recordSize == sizeof(HardLinkData))
	{
		return MakeHardLink(*static_cast<const HardLinkData*>(record));
	}
	if (code == CreateOwnerOnlyCtl && recordSize == sizeof(OwnerOnlyFileData))
	{
		// O_EXCL refuses an existing file and any link, dangling or not; the
		// mode is the file's from its first moment, before a byte is in it.
		auto* file = static_cast<OwnerOnlyFileData*>(record);
		file->handle = OpenDescriptor(file->path, O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
		return file->handle != InvalidHandle;
	}
	if (code == ReplaceFileCtl && recordSize == sizeof(ReplaceFileData))
	{
		const auto& move = *static_cast<const ReplaceFileData*>(record);
		std::optional<std::string> hostFrom = Confine(move.from);
		std::optional<std::string> hostTo = Confine(move.to);
		return hostFrom && hostTo && ::rename(hostFrom->c_str(), hostTo->c_str()) == 0;
	}
	return false;
}
}
