// The base behaviour every device inherits: optional operations fail, and
// the path queries are answered by opening the file.

#include "VFSDevice.h"

namespace vfs
{
Device::THandle Device::OpenBulk(const std::string&, uint64_t*)
{
	return InvalidHandle;
}

Device::THandle Device::Create(const std::string&)
{
	return InvalidHandle;
}

size_t Device::ReadBulk(THandle, uint64_t, void*, size_t)
{
	return InvalidSize;
}

size_t Device::Write(THandle, const void*, size_t)
{
	return InvalidSize;
}

size_t Device::WriteBulk(THandle, uint64_t, const void*, size_t)
{
	return InvalidSize;
}

bool Device::CloseBulk(THandle)
{
	return false;
}

bool Device::RemoveFile(const std::string&)
{
	return false;
}

bool Device::RenameFile(const std::string&, const std::string&)
{
	return false;
}

bool Device::CreateDirectoryW(const std::string&)
{
	return false;
}

bool Device::RemoveDirectoryW(const std::string&)
{
	return false;
}

uint32_t Device::GetAttributes(const std::string& path)
{
	THandle handle = Open(path, true);
	if (handle == InvalidHandle)
	{
		return kAttributesMissing;
	}
	Close(handle);
	return 0;
}

size_t Device::GetLength(const std::string& path)
{
	THandle handle = Open(path, true);
	if (handle == InvalidHandle)
	{
		return InvalidSize;
	}
	size_t length = GetLength(handle);
	Close(handle);
	return length;
}

size_t Device::GetLength(THandle handle)
{
	size_t position = Seek(handle, 0, kSeekCurrent);
	size_t length = Seek(handle, 0, kSeekEnd);
	Seek(handle, static_cast<int64_t>(position), kSeekBegin);
	return length;
}

int64_t Device::GetModifiedTime(const std::string&)
{
	return 0;
}

Device::THandle Device::FindFirst(const std::string&, FindData*)
{
	return InvalidHandle;
}

bool Device::FindNext(THandle, FindData*)
{
	return false;
}

void Device::FindClose(THandle)
{
}

void Device::SetPathPrefix(const std::string&)
{
}

bool Device::ExtensionCtl(int32_t, void*, size_t)
{
	return false;
}
}
