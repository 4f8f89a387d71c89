#pragma once

// A stream pairs a device with one of its open handles and closes the handle
// when it is closed or destroyed. Like its handle, a stream is used by one
// thread at a time: the position behind the handle is shared state.

#include "VFSDevice.h"

#include <cstdint>
#include <vector>

namespace vfs
{
class KY_EXPORT Stream : public fwRefCountable
{
public:
	Stream(const fwRefContainer<Device>& device, Device::THandle handle);
	~Stream() override;

	Stream(const Stream&) = delete;
	Stream& operator=(const Stream&) = delete;

	size_t Read(void* buffer, size_t length);

	// Up to length bytes; shorter at the end of the file, empty on failure.
	std::vector<uint8_t> Read(size_t length);

	// Everything from the current position to the end.
	std::vector<uint8_t> ReadToEnd();

	size_t Seek(int64_t offset, int origin);
	size_t Write(const void* buffer, size_t length);
	size_t GetLength();

	Device::THandle GetHandle() const { return m_handle; }

	// Closes the handle once; later calls do nothing.
	void Close();

private:
	fwRefContainer<Device> m_device;
	Device::THandle m_handle;
};
}
