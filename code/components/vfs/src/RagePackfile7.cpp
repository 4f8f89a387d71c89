// RPF7, little-endian: a 16-byte header, then without gaps the entries (16
// bytes each), the name table and, in signed archives, a 256-byte signature
// block. An entry packs its name offset (16 bits), stored size (24 bits),
// data offset in 512-byte blocks (23 bits, all ones for a directory) and a
// resource bit into its first 8 bytes; directories give their first child and
// child count in the two words after it, plain files their read size,
// resources their system and graphics flags. Traces print on "vfs".

#include "VFSRagePackfile7.h"

#include "EntryHandles.h"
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
	// Compressed entries: the deflate stream has ended, so reads give 0.
	bool streamEnded = false;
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
	slot.streamEnded = false;
	return true;
}
}

RagePackfile7::RagePackfile7() : m_handles(std::make_unique<HandleTable<HandleData>>())
{
}

RagePackfile7::~RagePackfile7() = default;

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

	AttachParent(device, handle, base);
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
			// A compressed file's data is its stored bytes, a plain one's as
			// many bytes as reads may reach.
			ValidatePackfileTable(
				m_entries, m_names, archiveLength,
				[](const Entry& entry) {
					return entry.DataOffset() + (entry.IsCompressed() ? entry.StoredSize() : entry.ReadSize());
				},
				&reason);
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

const RagePackfile7::Entry* RagePackfile7::FindEntry(const std::string& path) const
{
	return FindTreeEntry(*this, m_entries, m_pathPrefix, path);
}

Device::THandle RagePackfile7::Open(const std::string& path, bool readOnly)
{
	const Entry* entry = readOnly ? FindEntry(path) : nullptr;
	if (!entry)
	{
		return InvalidHandle;
	}
	std::optional<uint64_t> handle = OpenEntrySlot(*m_handles, *entry);
	if (!handle)
	{
		return InvalidHandle;
	}
	HandleData* slot = m_handles->Get(*handle);
	slot->compressed = entry->IsCompressed();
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
	return ReadStoredRange(*m_parentDevice, m_parentHandle, m_parentBase + slot.entry.DataOffset(),
	                       slot.entry.ReadSize(), slot.position, buffer, length);
}

// Inflates up to length bytes; fewer only at the end of the stream, which
// may come before the word at offset 8 is reached (a resource's is no size).
// A stream that is corrupt, or whose stored bytes run out before it ends, is
// a read error.
size_t RagePackfile7::Inflate(HandleData& slot, uint8_t* buffer, size_t length)
{
	if (slot.streamEnded)
	{
		return 0;
	}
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
			slot.streamEnded = true;
			break;
		}
		if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_in == 0))
		{
			return InvalidSize;
		}
	}

	size_t produced = wanted - stream.avail_out;
	slot.outPosition += produced;
	if (produced == 0 && stream.avail_out > 0 && !slot.streamEnded && slot.position >= storedSize &&
	    stream.avail_in == 0)
	{
		// The stored bytes ran out before the stream ended.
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
		return SeekInside(slot->position, size, offset, origin);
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

size_t RagePackfile7::GetLength(const std::string& path)
{
	const Entry* entry = FindEntry(path);
	if (!entry)
	{
		return InvalidSize;
	}
	return entry->IsResource() ? entry->StoredSize() : entry->ReadSize();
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
	// The stored size, so 0 for a file stored plain.
	data->length = entry.StoredSize();
}

Device::THandle RagePackfile7::FindFirst(const std::string& directory, FindData* data)
{
	const Entry* entry = FindEntry(directory);
	if (!entry)
	{
		return InvalidHandle;
	}
	std::optional<uint64_t> handle = OpenEntrySlot(*m_handles, *entry);
	if (!handle)
	{
		return InvalidHandle;
	}
	if (entry->IsDirectory() && entry->ChildCount() > 0)
	{
		FillFindData(m_entries[entry->FirstChild()], data);
	}
	else
	{
		FillFindData(*entry, data);
	}
	return *handle;
}

bool RagePackfile7::FindNext(THandle handle, FindData* data)
{
	std::optional<uint64_t> child = NextListedChild(m_handles->Get(handle));
	if (!child)
	{
		return false;
	}
	FillFindData(m_entries[*child], data);
	return true;
}

void RagePackfile7::FindClose(THandle handle)
{
	m_handles->Free(handle);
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
