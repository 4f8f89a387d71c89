// Zip archives through minizip. OpenArchive walks the central directory once
// into a name table; Open makes a reader for the one entry over the shared
// parent handles. The zip library checks the archive's structure itself; what
// it reports as an error is a failed open or a failed read here.

#include "VFSZipFile.h"

#include "HandleTable.h"
#include "PackfileTree.h"
#include "VFSManager.h"
#include "ZipStream.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace vfs
{
struct ZipFile::HandleData
{
	// The adapter outlives the reader that points into it.
	std::unique_ptr<ZipStream> stream;
	ZipReader zip;
	Entry entry;
	int64_t position = 0;
	bool entryOpen = false;

	HandleData() = default;
	HandleData& operator=(HandleData&& other)
	{
		CloseEntry();
		zip = std::move(other.zip);
		stream = std::move(other.stream);
		entry = other.entry;
		position = other.position;
		entryOpen = std::exchange(other.entryOpen, false);
		return *this;
	}

	~HandleData() { CloseEntry(); }

	void CloseEntry()
	{
		if (entryOpen)
		{
			unzCloseCurrentFile(zip.get());
			entryOpen = false;
		}
		zip.reset();
	}
};

ZipFile::ZipFile() : m_handles(std::make_unique<HandleTable<HandleData>>())
{
}

ZipFile::~ZipFile()
{
	// Readers go before the parent handles they read through.
	m_handles.reset();
	if (m_parentDevice)
	{
		if (m_parentHandle != InvalidHandle)
		{
			m_parentDevice->CloseBulk(m_parentHandle);
		}
		if (m_parentStreamHandle != InvalidHandle)
		{
			m_parentDevice->Close(m_parentStreamHandle);
		}
	}
}

bool ZipFile::OpenArchive(const std::string& path)
{
	fwRefContainer<Device> device = vfs::GetDevice(path);
	if (!device)
	{
		return false;
	}
	uint64_t base = 0;
	THandle bulkHandle = device->OpenBulk(path, &base);
	if (bulkHandle == InvalidHandle)
	{
		return false;
	}
	THandle streamHandle = device->Open(path, true);
	if (streamHandle == InvalidHandle)
	{
		device->CloseBulk(bulkHandle);
		return false;
	}

	if (m_parentDevice)
	{
		m_parentDevice->CloseBulk(m_parentHandle);
		m_parentDevice->Close(m_parentStreamHandle);
	}
	m_parentDevice = device;
	m_parentHandle = bulkHandle;
	m_parentStreamHandle = streamHandle;
	m_parentBase = base;
	m_entries.clear();

	ZipStream stream{0, base, device, bulkHandle, streamHandle, {}, 0, 0};
	ZipReader zip = OpenZipReader(stream);
	if (!zip)
	{
		return false;
	}

	std::vector<char> name;
	for (int result = unzGoToFirstFile(zip.get()); result == UNZ_OK; result = unzGoToNextFile(zip.get()))
	{
		unz_file_info64 info{};
		if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
		{
			continue;
		}
		name.resize(info.size_filename + 1);
		unz64_file_pos position{};
		if (unzGetCurrentFileInfo64(zip.get(), &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK ||
		    unzGetFilePos64(zip.get(), &position) != UNZ_OK)
		{
			continue;
		}
		m_entries[std::string(name.data(), info.size_filename)] =
			Entry{position.pos_in_zip_directory, position.num_of_file, info.uncompressed_size};
	}
	return true;
}

const ZipFile::Entry* ZipFile::FindEntry(const std::string& path) const
{
	// The prefix and the separator after it are skipped, not compared.
	if (path.size() <= m_pathPrefix.size())
	{
		return nullptr;
	}
	auto it = m_entries.find(path.substr(m_pathPrefix.size() + 1));
	return it == m_entries.end() ? nullptr : &it->second;
}

bool ZipFile::Rewind(HandleData& slot)
{
	slot.CloseEntry();
	slot.position = 0;
	slot.stream->position = 0;
	slot.zip = OpenZipReader(*slot.stream);
	if (!slot.zip)
	{
		return false;
	}
	unz64_file_pos position{slot.entry.position, slot.entry.fileNumber};
	if (unzGoToFilePos64(slot.zip.get(), &position) != UNZ_OK || unzOpenCurrentFile(slot.zip.get()) != UNZ_OK)
	{
		slot.zip.reset();
		return false;
	}
	slot.entryOpen = true;
	return true;
}

Device::THandle ZipFile::Open(const std::string& path, bool readOnly)
{
	const Entry* entry = readOnly ? FindEntry(path) : nullptr;
	if (!entry)
	{
		return InvalidHandle;
	}
	std::optional<uint64_t> handle = m_handles->Allocate();
	if (!handle)
	{
		return InvalidHandle;
	}
	HandleData* slot = m_handles->Get(*handle);
	slot->entry = *entry;
	slot->stream = std::make_unique<ZipStream>(
		ZipStream{0, m_parentBase, m_parentDevice, m_parentHandle, m_parentStreamHandle, {}, 0, 0});
	if (!Rewind(*slot))
	{
		m_handles->Free(*handle);
		return InvalidHandle;
	}
	return *handle;
}

size_t ZipFile::Read(THandle handle, void* buffer, size_t length)
{
	HandleData* slot = m_handles->Get(handle);
	if (!slot || !slot->entryOpen)
	{
		return InvalidSize;
	}
	unsigned chunk = static_cast<unsigned>(std::min<size_t>(length, INT_MAX));
	int count = unzReadCurrentFile(slot->zip.get(), buffer, chunk);
	if (count < 0)
	{
		return InvalidSize;
	}
	slot->position += count;
	return static_cast<size_t>(count);
}

bool ZipFile::Skip(HandleData& slot, uint64_t count)
{
	uint8_t scratch[4096];
	while (count > 0)
	{
		int read = unzReadCurrentFile(slot.zip.get(), scratch, static_cast<unsigned>(std::min<uint64_t>(count, 4096)));
		if (read < 0)
		{
			return false;
		}
		if (read == 0)
		{
			break;
		}
		slot.position += read;
		count -= static_cast<uint64_t>(read);
	}
	return true;
}

// Entries only read forwards: an absolute target, or a move backwards,
// reopens the entry and reads up to the target. A target past the end stops
// at the end.
size_t ZipFile::Seek(THandle handle, int64_t offset, int origin)
{
	HandleData* slot = m_handles->Get(handle);
	if (!slot || !slot->entryOpen || origin < kSeekBegin || origin > kSeekEnd)
	{
		return InvalidSize;
	}
	int64_t size = static_cast<int64_t>(std::min<uint64_t>(slot->entry.size, INT64_MAX));
	int64_t target = origin == kSeekBegin ? offset
	                 : origin == kSeekCurrent ? slot->position + offset
	                                          : size - offset;
	if (origin != kSeekCurrent || target < slot->position)
	{
		if (!Rewind(*slot))
		{
			return InvalidSize;
		}
	}
	if (target > slot->position && !Skip(*slot, static_cast<uint64_t>(target - slot->position)))
	{
		return InvalidSize;
	}
	return static_cast<size_t>(slot->position);
}

bool ZipFile::Close(THandle handle)
{
	return m_handles->Free(handle);
}

bool ZipFile::CloseBulk(THandle)
{
	return true;
}

size_t ZipFile::GetLength(const std::string& path)
{
	const Entry* entry = FindEntry(path);
	return entry ? entry->size : InvalidSize;
}

size_t ZipFile::GetLength(THandle handle)
{
	HandleData* slot = m_handles->Get(handle);
	return slot ? slot->entry.size : InvalidSize;
}

void ZipFile::SetPathPrefix(const std::string& prefix)
{
	m_pathPrefix = TrimTrailingSlashes(prefix);
}
}
