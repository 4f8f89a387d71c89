// RPF7, little-endian: a 16-byte header, then without gaps the entries (16
// bytes each), the name table and, in signed archives, a 256-byte signature
// block. An entry packs its name offset (16 bits), stored size (24 bits),
// data offset in 512-byte blocks (23 bits, all ones for a directory) and a
// resource bit into its first 8 bytes; directories give their first child and
// child count in the two words after it, plain files their read size,
// resources their system and graphics flags. Traces print on "vfs".

#include "VFSRagePackfile7.h"

#include "HandleTable.h"
#include "PackfileTree.h"
#include "ParentReads.h"
#include "VFSManager.h"

#include "Utils.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace vfs
{
namespace
{
constexpr uint32_t kMagic = 0x52504637;          // 7, F, P, R
constexpr uint32_t kPlainUnsigned = 0x4E45504F;  // O, P, E, N
constexpr uint32_t kPlainSigned = 0x505A454B;    // K, E, Z, P
constexpr size_t kSignatureSize = 256;
constexpr size_t kInputBufferSize = 8192;

struct InflateEnd
{
	void operator()(z_stream* stream) const
	{
		inflateEnd(stream);
		delete stream;
	}
};

// The callback for signed archives, set by whoever checks signatures before
// archives are opened; the lock only keeps a late change well-defined.
std::mutex g_validationLock;
RagePackfile7::ValidationCallback g_validationCallback;
}

struct RagePackfile7::HandleData
{
	bool compressed = false;
	Entry entry{};
	// Stored entries: the read position. Compressed ones: the stored bytes
	// consumed so far. Listings: the index of the current child.
	uint64_t position = 0;
	// Compressed entries: the bytes inflated so far (the caller's position).
	uint64_t outPosition = 0;
	std::unique_ptr<uint8_t[]> inputBuffer;
	std::unique_ptr<z_stream, InflateEnd> inflater;
};

namespace
{
bool StartInflater(RagePackfile7::HandleData& slot)
{
	auto stream = std::unique_ptr<z_stream, InflateEnd>(new z_stream{});
	if (inflateInit2(stream.get(), -15) != Z_OK)
	{
		delete stream.release();
		return false;
	}
	slot.inflater = std::move(stream);
	if (!slot.inputBuffer)
	{
		slot.inputBuffer = std::make_unique<uint8_t[]>(kInputBufferSize);
	}
	slot.position = 0;
	slot.outPosition = 0;
	return true;
}
}

RagePackfile7::RagePackfile7() : m_handles(std::make_unique<HandleTable<HandleData>>())
{
}

RagePackfile7::~RagePackfile7()
{
	if (m_parentDevice && m_parentHandle != InvalidHandle)
	{
		m_parentDevice->CloseBulk(m_parentHandle);
	}
}

void RagePackfile7::SetValidationCallback(ValidationCallback callback)
{
	std::lock_guard lock(g_validationLock);
	g_validationCallback = std::move(callback);
}

bool RagePackfile7::OpenArchive(const std::string& path, bool requireSigned)
{
	fwRefContainer<Device> device = vfs::GetDevice(path);
	if (!device)
	{
		return false;
	}
	uint64_t base = 0;
	THandle handle = device->OpenBulk(path, &base);
	if (handle == InvalidHandle)
	{
		return false;
	}

	if (m_parentDevice && m_parentHandle != InvalidHandle)
	{
		m_parentDevice->CloseBulk(m_parentHandle);
	}
	m_parentDevice = device;
	m_parentHandle = handle;
	m_parentBase = base;
	m_entries.clear();
	m_names.clear();

	if (!ReadExactly(*device, handle, base, &m_header, sizeof(m_header)))
	{
		trace("%s: ReadBulk of header failed\n", "OpenArchive");
		return false;
	}
	bool isSigned = m_header.encryption == kPlainSigned;
	if (m_header.magic != kMagic || (m_header.encryption != kPlainUnsigned && !isSigned))
	{
		trace("%s: only non-encrypted RPF7 is supported\n", "OpenArchive");
		return false;
	}

	uint64_t archiveLength = device->GetLength(path);
	uint64_t tableLimit = archiveLength == InvalidSize ? kMaxTableBytes
	                                                   : (archiveLength > sizeof(Header) ? archiveLength - sizeof(Header) : 0);
	uint64_t entryBytes = static_cast<uint64_t>(m_header.entryCount) * sizeof(Entry);
	uint64_t tableBytes = entryBytes + m_header.namesSize + (isSigned ? kSignatureSize : 0);
	std::string reason;
	if (m_header.entryCount == 0)
	{
		reason = "no root entry";
	}
	else if (tableBytes > tableLimit)
	{
		reason = "tables exceed the archive";
	}
	else
	{
		m_entries.resize(m_header.entryCount);
		m_names.resize(m_header.namesSize);
		if (!ReadExactly(*device, handle, base + sizeof(Header), m_entries.data(), entryBytes) ||
		    !ReadExactly(*device, handle, base + sizeof(Header) + entryBytes, m_names.data(), m_names.size()))
		{
			reason = "tables are cut off";
		}
		else
		{
			ValidateTable(archiveLength, &reason);
		}
	}
	if (!reason.empty())
	{
		trace("%s(%s): invalid table of contents: %s\n", "OpenArchive", path, reason);
		m_entries.clear();
		m_names.clear();
		return false;
	}

	ValidationCallback callback;
	{
		std::lock_guard lock(g_validationLock);
		callback = g_validationCallback;
	}
	if (isSigned && callback)
	{
		std::vector<uint8_t> signature(kSignatureSize);
		bool valid = ReadExactly(*device, handle, base + sizeof(Header) + entryBytes + m_names.size(), signature.data(),
		                         signature.size());
		if (valid)
		{
			std::vector<uint8_t> entries(entryBytes);
			std::memcpy(entries.data(), m_entries.data(), entryBytes);
			valid = callback(signature, entries);
		}
		if (!valid)
		{
			trace("Opening packfile %s failed - it didn't pass signing validation!\n", path);
			m_entries.clear();
			m_names.clear();
			return false;
		}
	}
	if (!isSigned && requireSigned)
	{
		trace("Opening packfile %s failed - it needs to be signed...\n", path);
		m_entries.clear();
		m_names.clear();
		return false;
	}
	return true;
}

bool RagePackfile7::ValidateTable(uint64_t archiveLength, std::string* reason) const
{
	if (!m_entries[0].IsDirectory())
	{
		*reason = "the root is not a directory";
		return false;
	}
	for (size_t i = 0; i < m_entries.size(); ++i)
	{
		const Entry& entry = m_entries[i];
		if (entry.NameOffset() >= m_names.size() ||
		    !std::memchr(m_names.data() + entry.NameOffset(), '\0', m_names.size() - entry.NameOffset()))
		{
			*reason = fmt::sprintf("entry %d has its name outside the name table", i);
			return false;
		}
		if (entry.IsDirectory())
		{
			if (static_cast<uint64_t>(entry.word8) + entry.word12 > m_entries.size())
			{
				*reason = fmt::sprintf("directory %d has children outside the table", i);
				return false;
			}
			continue;
		}
		uint64_t storedBytes = entry.StoredSize() != 0 ? entry.StoredSize() : entry.word8;
		if (archiveLength != InvalidSize && entry.DataOffset() + storedBytes > archiveLength)
		{
			*reason = fmt::sprintf("file %d has data outside the archive", i);
			return false;
		}
	}
	return true;
}

const RagePackfile7::Entry* RagePackfile7::FindEntry(const std::string& path) const
{
	if (m_entries.empty())
	{
		return nullptr;
	}
	std::optional<uint32_t> index = FindPackfileEntry(*this, m_pathPrefix, path);
	return index ? &m_entries[*index] : nullptr;
}

Device::THandle RagePackfile7::Open(const std::string& path, bool readOnly)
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
	slot->compressed = !entry->IsDirectory() && !entry->IsResource() && entry->StoredSize() != 0;
	if (slot->compressed && !StartInflater(*slot))
	{
		m_handles->Free(*handle);
		return InvalidHandle;
	}
	return *handle;
}

Device::THandle RagePackfile7::OpenBulk(const std::string& path, uint64_t* baseOffset)
{
	const Entry* entry = FindEntry(path);
	if (!entry || entry->IsDirectory())
	{
		return InvalidHandle;
	}
	*baseOffset = entry->DataOffset();
	return static_cast<THandle>(entry - m_entries.data());
}

size_t RagePackfile7::ReadStored(HandleData& slot, void* buffer, size_t length)
{
	uint64_t size = slot.entry.ReadSize();
	if (slot.position >= size)
	{
		return 0;
	}
	size_t count = std::min<uint64_t>(length, size - slot.position);
	size_t read =
		m_parentDevice->ReadBulk(m_parentHandle, m_parentBase + slot.entry.DataOffset() + slot.position, buffer, count);
	if (read == InvalidSize)
	{
		return InvalidSize;
	}
	slot.position += read;
	return read;
}

// Inflates up to length bytes; fewer only at the end of the stream. A stream
// that is corrupt, or ends before its stored bytes run out of input, is a
// read error.
size_t RagePackfile7::Inflate(HandleData& slot, uint8_t* buffer, size_t length)
{
	z_stream& stream = *slot.inflater;
	uint64_t storedSize = slot.entry.StoredSize();
	stream.next_out = buffer;
	stream.avail_out = static_cast<uInt>(std::min<size_t>(length, UINT32_MAX));
	uInt wanted = stream.avail_out;

	while (stream.avail_out > 0)
	{
		if (stream.avail_in == 0)
		{
			if (slot.position >= storedSize)
			{
				break;
			}
			size_t count = std::min<uint64_t>(kInputBufferSize, storedSize - slot.position);
			size_t read = m_parentDevice->ReadBulk(
				m_parentHandle, m_parentBase + slot.entry.DataOffset() + slot.position, slot.inputBuffer.get(), count);
			if (read == 0 || read == InvalidSize)
			{
				return InvalidSize;
			}
			slot.position += read;
			stream.next_in = slot.inputBuffer.get();
			stream.avail_in = static_cast<uInt>(read);
		}

		int result = inflate(&stream, Z_SYNC_FLUSH);
		if (result == Z_STREAM_END)
		{
			break;
		}
		if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_in == 0))
		{
			return InvalidSize;
		}
	}

	size_t produced = wanted - stream.avail_out;
	slot.outPosition += produced;
	if (produced == 0 && stream.avail_out > 0 && slot.outPosition < slot.entry.ReadSize() &&
	    slot.position >= storedSize && stream.avail_in == 0)
	{
		// Input is exhausted but the stream promised more bytes.
		return InvalidSize;
	}
	return produced;
}

size_t RagePackfile7::Read(THandle handle, void* buffer, size_t length)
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
	if (!slot->compressed)
	{
		return ReadStored(*slot, buffer, length);
	}
	uint64_t size = slot->entry.ReadSize();
	if (slot->outPosition >= size)
	{
		return 0;
	}
	return Inflate(*slot, static_cast<uint8_t*>(buffer), std::min<uint64_t>(length, size - slot->outPosition));
}

size_t RagePackfile7::ReadBulk(THandle, uint64_t offset, void* buffer, size_t length)
{
	if (!m_parentDevice)
	{
		return InvalidSize;
	}
	return m_parentDevice->ReadBulk(m_parentHandle, m_parentBase + offset, buffer, length);
}

size_t RagePackfile7::Seek(THandle handle, int64_t offset, int origin)
{
	HandleData* slot = m_handles->Get(handle);
	if (!slot || origin < kSeekBegin || origin > kSeekEnd)
	{
		return InvalidSize;
	}
	uint64_t size = slot->entry.ReadSize();

	if (!slot->compressed)
	{
		switch (origin)
		{
			case kSeekBegin:
				slot->position = static_cast<uint64_t>(offset);
				break;
			case kSeekCurrent:
				slot->position = std::min<uint64_t>(slot->position + static_cast<uint64_t>(offset), size);
				break;
			default:
				slot->position = offset < 0 ? size : size - std::min<uint64_t>(static_cast<uint64_t>(offset), size);
				break;
		}
		return slot->position;
	}

	int64_t target = origin == kSeekBegin ? offset
	                 : origin == kSeekCurrent ? static_cast<int64_t>(slot->outPosition) + offset
	                                          : static_cast<int64_t>(size) - offset;
	uint64_t clamped = static_cast<uint64_t>(std::clamp<int64_t>(target, 0, static_cast<int64_t>(size)));

	// Deflate streams only go forwards: an earlier target starts over.
	if (clamped < slot->outPosition && !StartInflater(*slot))
	{
		return InvalidSize;
	}
	uint8_t scratch[kInputBufferSize];
	while (slot->outPosition < clamped)
	{
		size_t count = Inflate(*slot, scratch, std::min<uint64_t>(sizeof(scratch), clamped - slot->outPosition));
		if (count == InvalidSize)
		{
			return InvalidSize;
		}
		if (count == 0)
		{
			break;
		}
	}
	return slot->outPosition;
}

bool RagePackfile7::Close(THandle handle)
{
	return m_handles->Free(handle);
}

bool RagePackfile7::CloseBulk(THandle)
{
	return true;
}

size_t RagePackfile7::GetLength(const std::string& path)
{
	const Entry* entry = FindEntry(path);
	return entry ? entry->ReadSize() : InvalidSize;
}

size_t RagePackfile7::GetLength(THandle handle)
{
	HandleData* slot = m_handles->Get(handle);
	return slot ? slot->entry.ReadSize() : InvalidSize;
}

void RagePackfile7::FillFindData(const Entry& entry, FindData* data) const
{
	data->name = m_names.data() + entry.NameOffset();
	data->attributes = entry.IsDirectory() ? kAttributeDirectory : 0;
	data->length = entry.IsDirectory() ? entry.word12 : entry.ReadSize();
}

Device::THandle RagePackfile7::FindFirst(const std::string& directory, FindData* data)
{
	const Entry* entry = FindEntry(directory);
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
	if (entry->IsDirectory() && entry->word12 > 0)
	{
		FillFindData(m_entries[entry->word8], data);
	}
	else
	{
		FillFindData(*entry, data);
	}
	return *handle;
}

bool RagePackfile7::FindNext(THandle handle, FindData* data)
{
	HandleData* slot = m_handles->Get(handle);
	if (!slot || !slot->entry.IsDirectory() || ++slot->position >= slot->entry.word12)
	{
		return false;
	}
	FillFindData(m_entries[slot->entry.word8 + slot->position], data);
	return true;
}

void RagePackfile7::FindClose(THandle handle)
{
	m_handles->Free(handle);
}

void RagePackfile7::SetPathPrefix(const std::string& prefix)
{
	m_pathPrefix = TrimTrailingSlashes(prefix);
}

bool RagePackfile7::ExtensionCtl(int32_t code, void* record, size_t)
{
	if (code != ResourceFlagsCtl || !record)
	{
		return false;
	}
	auto* flags = static_cast<ResourceFlagsData*>(record);
	const Entry* entry = flags->name ? FindEntry(flags->name) : nullptr;
	if (!entry)
	{
		return false;
	}
	flags->version = 0;
	flags->systemFlags = 0;
	flags->graphicsFlags = 0;
	if (entry->IsResource())
	{
		flags->systemFlags = entry->word8;
		flags->graphicsFlags = entry->word12;
		flags->version = (flags->systemFlags >> 28) * 16 + (flags->graphicsFlags >> 28);
	}
	return true;
}
}
