// Path operations are translated and forwarded; handle operations go to the
// wrapped device unchanged, since the handles are its own. A path refused by
// the translation gets the operation's failure value without reaching the
// wrapped device.

#include "RelativeDevice.h"

#include "VFSManager.h"
#include "VFSPath.h"

namespace vfs
{
RelativeDevice::RelativeDevice(const std::string& relativeRoot)
	: RelativeDevice(vfs::GetDevice(relativeRoot), relativeRoot)
{
}

RelativeDevice::RelativeDevice(const fwRefContainer<Device>& device, const std::string& relativeRoot)
	: m_device(device), m_relativeRoot(relativeRoot)
{
}

std::optional<std::string> RelativeDevice::TranslatePath(const std::string& path) const
{
	// The manager only routes paths that begin with the prefix, so its bytes
	// are skipped, not compared.
	if (!m_device || path.size() < m_pathPrefix.size())
	{
		return std::nullopt;
	}
	std::optional<std::string> rest = NormalisePath(std::string_view(path).substr(m_pathPrefix.size()));
	if (!rest)
	{
		return std::nullopt;
	}
	if (!m_relativeRoot.empty() && m_relativeRoot.back() == '/' && !rest->empty() && rest->front() == '/')
	{
		rest->erase(0, 1);
	}
	return m_relativeRoot + *rest;
}

Device::THandle RelativeDevice::Open(const std::string& path, bool readOnly)
{
	auto translated = TranslatePath(path);
	return translated ? m_device->Open(*translated, readOnly) : InvalidHandle;
}

Device::THandle RelativeDevice::OpenBulk(const std::string& path, uint64_t* baseOffset)
{
	auto translated = TranslatePath(path);
	return translated ? m_device->OpenBulk(*translated, baseOffset) : InvalidHandle;
}

Device::THandle RelativeDevice::Create(const std::string& path)
{
	auto translated = TranslatePath(path);
	return translated ? m_device->Create(*translated) : InvalidHandle;
}

size_t RelativeDevice::Read(THandle handle, void* buffer, size_t length)
{
	return m_device->Read(handle, buffer, length);
}

size_t RelativeDevice::ReadBulk(THandle handle, uint64_t offset, void* buffer, size_t length)
{
	return m_device->ReadBulk(handle, offset, buffer, length);
}

size_t RelativeDevice::Write(THandle handle, const void* buffer, size_t length)
{
	return m_device->Write(handle, buffer, length);
}

size_t RelativeDevice::WriteBulk(THandle handle, uint64_t offset, const void* buffer, size_t length)
{
	return m_device->WriteBulk(handle, offset, buffer, length);
}

size_t RelativeDevice::Seek(THandle handle, int64_t offset, int origin)
{
	return m_device->Seek(handle, offset, origin);
}

bool RelativeDevice::Close(THandle handle)
{
	return m_device->Close(handle);
}

bool RelativeDevice::CloseBulk(THandle handle)
{
	return m_device->CloseBulk(handle);
}

bool RelativeDevice::RemoveFile(const std::string& path)
{
	auto translated = TranslatePath(path);
	return translated && m_device->RemoveFile(*translated);
}

bool RelativeDevice::RenameFile(const std::string& from, const std::string& to)
{
	auto translatedFrom = TranslatePath(from);
	auto translatedTo = TranslatePath(to);
	return translatedFrom && translatedTo && m_device->RenameFile(*translatedFrom, *translatedTo);
}

bool RelativeDevice::CreateDirectoryW(const std::string& path)
{
	auto translated = TranslatePath(path);
	return translated && m_device->CreateDirectoryW(*translated);
}

bool RelativeDevice::RemoveDirectoryW(const std::string& path)
{
	auto translated = TranslatePath(path);
	return translated && m_device->RemoveDirectoryW(*translated);
}

uint32_t RelativeDevice::GetAttributes(const std::string& path)
{
	auto translated = TranslatePath(path);
	return translated ? m_device->GetAttributes(*translated) : kAttributesMissing;
}

size_t RelativeDevice::GetLength(const std::string& path)
{
	auto translated = TranslatePath(path);
	return translated ? m_device->GetLength(*translated) : InvalidSize;
}

size_t RelativeDevice::GetLength(THandle handle)
{
	return m_device->GetLength(handle);
}

int64_t RelativeDevice::GetModifiedTime(const std::string& path)
{
	auto translated = TranslatePath(path);
	return translated ? m_device->GetModifiedTime(*translated) : 0;
}

Device::THandle RelativeDevice::FindFirst(const std::string& directory, FindData* data)
{
	auto translated = TranslatePath(directory);
	return translated ? m_device->FindFirst(*translated, data) : InvalidHandle;
}

bool RelativeDevice::FindNext(THandle handle, FindData* data)
{
	return m_device->FindNext(handle, data);
}

void RelativeDevice::FindClose(THandle handle)
{
	m_device->FindClose(handle);
}

void RelativeDevice::SetPathPrefix(const std::string& prefix)
{
	m_pathPrefix = prefix;
}

bool RelativeDevice::ExtensionCtl(int32_t code, void* record, size_t recordSize)
{
	// Only hard links are forwarded: the new path is ours to translate, the
	// existing one is resolved through the manager by the linking device.
	if (code != HardLinkCtl || recordSize != sizeof(HardLinkData))
	{
		return false;
	}
	auto* link = static_cast<HardLinkData*>(record);
	auto translated = TranslatePath(link->newPath);
	if (!translated)
	{
		return false;
	}
	HardLinkData forwarded{link->existingPath, *translated};
	return m_device->ExtensionCtl(code, &forwarded, sizeof(forwarded));
}
}
