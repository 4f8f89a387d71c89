/*
 * Keeps packet bytes in one block shared by all copies of a buffer, while the cursor and the end
 * flag belong to each copy. Writers first make room at the cursor, then put bytes there and move
 * the cursor, and the shared length grows with them. Growth swaps the array behind the shared
 * header, so the other copies see the new bytes and length too. A moved-from buffer has no header,
 * so it may only be destroyed, assigned to, copied or moved from.
 */
#include "NetBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace net
{
namespace
{
// No length past it, so that no sum or doubling below can wrap.
constexpr uint64_t kMaxLength = uint64_t(PTRDIFF_MAX) / 2;

// A buffer made empty has room for a small message before it grows.
constexpr uint64_t kDefaultRoom = 64;
}

Buffer::Bytes* Buffer::MakeBytes(uint64_t length, uint64_t capacity)
{
	// Tested before the header size is added below, so the sum cannot wrap. The new block starts
	// with one holder, the buffer being made.
	if (capacity > kMaxLength)
	{
		throw std::bad_alloc();
	}
	void* memory = ::operator new(sizeof(Bytes) + size_t(capacity));
	auto* bytes = new (memory) Bytes{{1}, length, capacity, nullptr};
	bytes->data = bytes->Room();
	return bytes;
}

Buffer::Buffer(Bytes* bytes) : m_bytes(bytes) {}

Buffer::Buffer() : Buffer(MakeBytes(0, kDefaultRoom)) {}

Buffer::Buffer(uint64_t length) : Buffer(MakeBytes(length, length))
{
	std::memset(m_bytes->data, 0, size_t(length));
}

Buffer::Buffer(const uint8_t* bytes, uint64_t length) : Buffer(MakeBytes(length, length))
{
	if (length > 0)
	{
		std::memcpy(m_bytes->data, bytes, size_t(length));
	}
}

Buffer::Buffer(const std::vector<uint8_t>& bytes) : Buffer(bytes.data(), bytes.size()) {}

Buffer Buffer::WithRoom(uint64_t capacity)
{
	return Buffer(MakeBytes(0, capacity));
}

// A moved-from buffer holds no bytes; its copies hold none either.
Buffer::Buffer(const Buffer& other) : m_bytes(other.m_bytes), m_curOff(other.m_curOff), m_end(other.m_end)
{
	if (m_bytes)
	{
		m_bytes->holders.fetch_add(1, std::memory_order_relaxed);
	}
}

Buffer::Buffer(Buffer&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr)), m_curOff(other.m_curOff), m_end(other.m_end)
{
}

Buffer& Buffer::operator=(const Buffer& other)
{
	if (this != &other)
	{
		if (other.m_bytes)
		{
			other.m_bytes->holders.fetch_add(1, std::memory_order_relaxed);
		}
		Release();
		m_bytes = other.m_bytes;
		m_curOff = other.m_curOff;
		m_end = other.m_end;
	}
	return *this;
}

Buffer& Buffer::operator=(Buffer&& other) noexcept
{
	if (this != &other)
	{
		Release();
		m_bytes = std::exchange(other.m_bytes, nullptr);
		m_curOff = other.m_curOff;
		m_end = other.m_end;
	}
	return *this;
}

Buffer::~Buffer()
{
	Release();
}

void Buffer::Release()
{
	// The last holder frees the bytes. Acquire-release order makes what other holders did with
	// them happen before the delete.
	Bytes* bytes = std::exchange(m_bytes, nullptr);
	if (bytes && bytes->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
	{
		// An array outside the block exists only after growth and needs its own delete.
		if (bytes->data != bytes->Room())
		{
			::operator delete(bytes->data);
		}
		bytes->~Bytes();
		::operator delete(bytes);
	}
}

void Buffer::Seek(uint64_t offset)
{
	if (offset <= GetLength())
	{
		m_curOff = offset;
	}
}

bool Buffer::Read(void* destination, uint64_t n)
{
	// Set before the bound check, so a read that stops exactly at the last byte raises the flag
	// just as a short one does. Seek and Reset leave it raised.
	if (EndsAfterRead(n))
	{
		m_end = true;
	}

	if (!CanRead(n))
	{
		std::memset(destination, 0, n);
		return false;
	}

	if (n > 0)
	{
		std::memcpy(destination, GetRemainingBytesPtr(), n);
	}
	m_curOff += n;
	return true;
}

void Buffer::Write(const void* source, uint64_t n)
{
	EnsureWritableSize(n);
	if (n > 0)
	{
		std::memcpy(m_bytes->data + m_curOff, source, n);
	}
	m_curOff += n;
}

bool Buffer::ReadTo(Buffer& other, uint64_t n)
{
	// The target grows before the source is checked: a failed call leaves it longer, with zeros,
	// and both cursors where they were. The end flag is not touched.
	other.EnsureWritableSize(n);
	if (!CanRead(n))
	{
		return false;
	}

	if (n > 0)
	{
		std::memcpy(other.m_bytes->data + other.m_curOff, GetRemainingBytesPtr(), n);
	}
	m_curOff += n;
	other.m_curOff += n;
	return true;
}

Buffer Buffer::Clone() const
{
	Buffer copy(m_bytes->data, m_bytes->length);
	copy.m_curOff = m_curOff;
	copy.m_end = m_end;
	return copy;
}

void Buffer::Reserve(uint64_t n)
{
	// A length no buffer can hold fails as an allocation failure, before
	// the sum below could wrap around.
	if (n > kMaxLength - m_curOff)
	{
		throw std::bad_alloc();
	}
	Bytes& bytes = *m_bytes;
	const uint64_t needed = m_curOff + n;
	if (needed <= bytes.capacity)
	{
		return;
	}
	// At least doubles, up to the limit, so many small writes copy seldom. With room 64, cursor 60
	// and n 10, 70 bytes are needed and 128 are taken.
	const uint64_t capacity = std::max(needed, std::min(bytes.capacity * 2, kMaxLength));
	auto* grown = static_cast<uint8_t*>(::operator new(size_t(capacity)));
	std::memcpy(grown, bytes.data, size_t(bytes.length));
	if (bytes.data != bytes.Room())
	{
		::operator delete(bytes.data);
	}
	// Changed in the shared header, so copies follow; a raw pointer taken earlier does not.
	bytes.data = grown;
	bytes.capacity = capacity;
}

void Buffer::Written(uint64_t n)
{
	m_curOff += n;
	m_bytes->length = std::max(m_bytes->length, m_curOff);
}

void Buffer::EnsureWritableSize(uint64_t n)
{
	Reserve(n);
	Bytes& bytes = *m_bytes;
	if (m_curOff + n > bytes.length)
	{
		// Bytes the length newly takes in read as zero, as a grown vector's.
		std::memset(bytes.data + bytes.length, 0, size_t(m_curOff + n - bytes.length));
		bytes.length = m_curOff + n;
	}
}
}
