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
	return Read(static_cast<size_t>(left));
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
