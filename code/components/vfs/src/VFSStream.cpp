#include "VFSStream.h"

#include <algorithm>

namespace vfs
{
Stream::Stream(const fwRefContainer<Device>& device, Device::THandle handle) : m_device(device), m_handle(handle)
{
}

Stream::~Stream()
{
	Close();
}

size_t Stream::Read(void* buffer, size_t length)
{
	return m_device->Read(m_handle, buffer, length);
}

std::vector<uint8_t> Stream::Read(size_t length)
{
	std::vector<uint8_t> data(length);
	size_t count = m_device->Read(m_handle, data.data(), length);
	// A failure (all bits set) must not grow the vector to that count.
	data.resize(count == Device::InvalidSize ? 0 : std::min(count, length));
	return data;
}

std::vector<uint8_t> Stream::ReadToEnd()
{
	size_t length = m_device->GetLength(m_handle);
	size_t position = m_device->Seek(m_handle, 0, Device::kSeekCurrent);
	auto left = static_cast<int64_t>(length - position);
	if (length == Device::InvalidSize || position == Device::InvalidSize || left <= 0)
	{
		return {};
	}

	// An archive entry's length is what its table claims (a compiled
	// resource's is a flags word), so it only bounds the reading: the bytes
	// are read in pieces, and memory grows with what actually arrives.
	constexpr uint64_t kPiece = 1 << 20;
	constexpr uint64_t kFirstReserve = 64 << 20;
	auto remaining = static_cast<uint64_t>(left);
	std::vector<uint8_t> data;
	data.reserve(std::min(remaining, kFirstReserve));
	while (remaining > 0)
	{
		size_t piece = std::min(remaining, kPiece);
		size_t start = data.size();
		data.resize(start + piece);
		size_t count = m_device->Read(m_handle, data.data() + start, piece);
		if (count == Device::InvalidSize)
		{
			return {};
		}
		data.resize(start + std::min(count, piece));
		if (count == 0)
		{
			break;
		}
		remaining -= std::min(count, piece);
	}
	return data;
}

size_t Stream::Seek(int64_t offset, int origin)
{
	return m_device->Seek(m_handle, offset, origin);
}

size_t Stream::Write(const void* buffer, size_t length)
{
	return m_device->Write(m_handle, buffer, length);
}

size_t Stream::GetLength()
{
	return m_device->GetLength(m_handle);
}

void Stream::Close()
{
	if (m_handle != Device::InvalidHandle)
	{
		m_device->Close(m_handle);
		m_handle = Device::InvalidHandle;
	}
}
}
