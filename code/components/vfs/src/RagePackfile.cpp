// RPF2, little-endian: a 20-byte header at 0, the table of contents at 2048
// (entryCount 16-byte entries, then the name table). A directory entry has
// bit 31 of its third word set, the index of its first child in the other
// bits and its child count as its size; a file entry has its data offset
// there. Traces print on the "vfs" channel.

#include "VFSRagePackfile.h"

#include "EntryHandles.h"
#include "HandleTable.h"
#include "PackfileTree.h"
#include "ParentReads.h"
#include "VFSManager.h"

#include "Utils.h"

#include <algorithm>
#include <cstring>

namespace vfs
{
namespace
{
constexpr uint32_t kMagic = 0x32465052; // "RPF2"
constexpr uint64_t kTocOffset = 2048;
constexpr uint32_t kResourceMagic = 0x37435352; // "RSC7"

std::string LastErrorOf(Device& device)
{
	std::string text = "Unsupported GetLastError call";
	device.ExtensionCtl(LastErrorCtl, &text, sizeof(text));
	return text;
}

void SetError(std::string* errorText, const std::string& text)
{
	if (errorText)
	{
		*errorText = text;
	}
}
}

RagePackfile::RagePackfile() : m_handles(std::make_unique<HandleTable<HandleData>>())
{
}

RagePackfile::~RagePackfile() = default;

bool RagePackfile::OpenArchive(const std::string& path)
{
	return OpenArchive(path, nullptr);
}

bool RagePackfile::OpenArchive(const std::string& path, std::string* errorText)
{
	fwRefContainer<Device> device = vfs::GetDevice(path);
	if (!device)
	{
		SetError(errorText, "Couldn't get vfs::Device");
		return false;
	}

	uint64_t base = 0;
	THandle handle = device->OpenBulk(path, &base);
	if (handle == InvalidHandle)
	{
		std::string reason = LastErrorOf(*device);
		trace("%s(%s): Opening file failed: %s\n", "OpenArchive", path, reason);
		SetError(errorText, fmt::sprintf("Couldn't open file: %s", path));
		return false;
	}

	AttachParent(device, handle, base);
	m_entries.clear();
	m_names.clear();

	if (!ReadExactly(*device, handle, base, &m_header, sizeof(m_header)))
	{
		std::string reason = LastErrorOf(*device);
		trace("%s(%s): ReadBulk of header failed: %s\n", "OpenArchive", path, reason);
		SetError(errorText, fmt::sprintf("ReadBulk of header failed: %s", reason));
		return false;
	}
	if (m_header.magic != kMagic)
	{
		trace("%s(%s): invalid magic (not RPF2)\n", "OpenArchive", path);
		SetError(errorText, "Invalid magic");
		return false;
	}
	if (m_header.encrypted != 0)
	{
		trace("%s(%s): only non-encrypted RPF2 is supported\n", "OpenArchive", path);
		SetError(errorText, "Found encrypted RPF2");
		return false;
	}

	uint64_t archiveLength = device->GetLength(path);
	uint64_t tableLimit = archiveLength == InvalidSize ? kMaxTableBytes
	                                                   : (archiveLength > kTocOffset ? archiveLength - kTocOffset : 0);
	std::string reason;
	if (m_header.entryCount == 0)
	{
		reason = "no root entry";
	}
	else if (static_cast<uint64_t>(m_header.entryCount) * sizeof(Entry) > m_header.tocSize)
	{
		reason = "entries exceed the table size";
	}
	else if (m_header.tocSize > tableLimit)
	{
		reason = "table of contents exceeds the archive";
	}

	if (reason.empty())
	{
		std::vector<char> toc(m_header.tocSize);
		if (!ReadExactly(*device, handle, base + kTocOffset, toc.data(), toc.size()))
		{
			reason = "table of contents is cut off";
		}
		else
		{
			m_entries.resize(m_header.entryCount);
			std::memcpy(m_entries.data(), toc.data(), m_entries.size() * sizeof(Entry));
			m_names.assign(toc.begin() + m_entries.size() * sizeof(Entry), toc.end());
			ValidatePackfileTable(
				m_entries, m_names, archiveLength,
				[](const Entry& entry) { return static_cast<uint64_t>(entry.OffsetOrIndex()) + entry.size; }, &reason);
		}
	}

	if (!reason.empty())
	{
		trace("%s(%s): invalid table of contents: %s\n", "OpenArchive", path, reason);
		SetError(errorText, fmt::sprintf("Invalid table of contents: %s", reason));
		m_entries.clear();
		m_names.clear();
		return false;
	}
	return true;
}

const RagePackfile::Entry* RagePackfile::FindEntry(const std::string& path) const
{
	return FindTreeEntry(*this, m_entries, m_pathPrefix, path);
}

Device::THandle RagePackfile::Open(const std::string& path, bool readOnly)
{
	const Entry* entry = readOnly ? FindEntry(path) : nullptr;
	if (!entry)
	{
		return InvalidHandle;
	}
	return OpenEntrySlot(*m_handles, *entry).value_or(InvalidHandle);
}

Device::THandle RagePackfile::OpenBulk(const std::string& path, uint64_t* baseOffset)
{
	const Entry* entry = FindEntry(path);
	if (!entry || entry->IsDirectory())
	{
		return InvalidHandle;
	}
	*baseOffset = entry->OffsetOrIndex();
	return static_cast<THandle>(entry - m_entries.data());
}

size_t RagePackfile::Read(THandle handle, void* buffer, size_t length)
{
	HandleData* slot = m_handles->Get(handle);
	if (!slot)
	{
		return InvalidSize;
	}
	if (slot->entry.IsDirectory())
	{
		return 0;
	}
	return ReadStoredRange(*m_parentDevice, m_parentHandle, m_parentBase + slot->entry.OffsetOrIndex(),
	                       slot->entry.size, slot->position, buffer, length);
}

size_t RagePackfile::Seek(THandle handle, int64_t offset, int origin)
{
	HandleData* slot = m_handles->Get(handle);
	if (!slot)
	{
		return InvalidSize;
	}
	return SeekInside(slot->position, slot->entry.size, offset, origin);
}

bool RagePackfile::Close(THandle handle)
{
	return m_handles->Free(handle);
}

size_t RagePackfile::GetLength(const std::string& path)
{
	const Entry* entry = FindEntry(path);
	return entry ? entry->size : InvalidSize;
}

size_t RagePackfile::GetLength(THandle handle)
{
	HandleData* slot = m_handles->Get(handle);
	return slot ? slot->entry.size : InvalidSize;
}

void RagePackfile::FillFindData(const Entry& entry, FindData* data) const
{
	data->name = m_names.data() + entry.nameOffset;
	data->attributes = entry.IsDirectory() ? kAttributeDirectory : 0;
	data->length = entry.size;
}

Device::THandle RagePackfile::FindFirst(const std::string& directory, FindData* data)
{
	const Entry* entry = FindEntry(directory);
	if (!entry || !entry->IsDirectory() || entry->size == 0)
	{
		return InvalidHandle;
	}
	std::optional<uint64_t> handle = OpenEntrySlot(*m_handles, *entry);
	if (!handle)
	{
		return InvalidHandle;
	}
	FillFindData(m_entries[entry->FirstChild()], data);
	return *handle;
}

bool RagePackfile::FindNext(THandle handle, FindData* data)
{
	std::optional<uint64_t> child = NextListedChild(m_handles->Get(handle));
	if (!child)
	{
		return false;
	}
	FillFindData(m_entries[*child], data);
	return true;
}

void RagePackfile::FindClose(THandle handle)
{
	m_handles->Free(handle);
}

bool RagePackfile::ExtensionCtl(int32_t code, void* record, size_t)
{
	if (code != ResourceFlagsCtl || !record)
	{
		return false;
	}
	auto* flags = static_cast<ResourceFlagsData*>(record);
	THandle handle = flags->name ? Open(flags->name, true) : InvalidHandle;
	if (handle == InvalidHandle)
	{
		return false;
	}
	uint32_t header[4] = {};
	size_t count = Read(handle, header, sizeof(header));
	Close(handle);

	flags->version = 0;
	flags->systemFlags = 0;
	flags->graphicsFlags = 0;
	if (count == sizeof(header) && header[0] == kResourceMagic)
	{
		flags->version = header[1];
		flags->systemFlags = header[2];
		flags->graphicsFlags = header[3];
	}
	return true;
}
}
