#include "NetBuffer.h"

#include <utility>

#include <cstring>
#include <new>

namespace net
{
Buffer::Buffer() : m_bytes(std::make_shared<std::vector<uint8_t>>())
{
	Initialize();
}

Buffer::Buffer(uint64_t length) : m_bytes(std::make_shared<std::vector<uint8_t>>(length))
{
	Initialize();
}

Buffer::Buffer(const uint8_t* bytes, uint64_t length)
    : m_bytes(std::make_shared<std::vector<uint8_t>>(bytes, bytes + length))
{
	Initialize();
}

Buffer::Buffer(const std::vector<uint8_t>& bytes) : m_bytes(std::make_shared<std::vector<uint8_t>>(bytes))
{
	Initialize();
}

Buffer::Buffer(std::vector<uint8_t>&& bytes) : m_bytes(std::make_shared<std::vector<uint8_t>>(std::move(bytes)))
{
	Initialize();
}

Buffer::Buffer(const Buffer& other) = default;
Buffer::Buffer(Buffer&& other) noexcept = default;
Buffer& Buffer::operator=(const Buffer& other) = default;
Buffer& Buffer::operator=(Buffer&& other) noexcept = default;
Buffer::~Buffer() = default;

void Buffer::Initialize()
{
	m_curOff = 0;
	m_end = false;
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
		std::memcpy(m_bytes->data() + m_curOff, source, n);
	}
	m_curOff += n;
}

bool Buffer::ReadTo(Buffer& other, uint64_t n)
{
	other.EnsureWritableSize(n);
	if (!CanRead(n))
	{
		return false;
	}

	if (n > 0)
	{
		std::memcpy(other.m_bytes->data() + other.m_curOff, GetRemainingBytesPtr(), n);
	}
	m_curOff += n;
	other.m_curOff += n;
	return true;
}

Buffer Buffer::Clone() const
{
	Buffer copy(*m_bytes);
	copy.m_curOff = m_curOff;
	copy.m_end = m_end;
	return copy;
}

void Buffer::EnsureWritableSize(uint64_t n)
{
	// A length no vector can hold fails as an allocation failure, before the
	// sum below could wrap around.
	if (n > m_bytes->max_size() - m_curOff)
	{
		throw std::bad_alloc();
	}
	if (m_curOff + n > m_bytes->size())
	{
		m_bytes->resize(m_curOff + n);
	}
}
}
