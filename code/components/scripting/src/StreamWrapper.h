#pragma once

// A file of the virtual file system handed to a script runtime; read-only.

#include "ScriptInterfaces.h"
#include "VFSStream.h"

namespace ky
{
class StreamWrapper : public OMClass<StreamWrapper, kyIStream>
{
public:
	explicit StreamWrapper(fwRefContainer<vfs::Stream> stream) : m_stream(std::move(stream)) {}

	result_t Read(void* data, uint32_t size, uint32_t* bytesRead) override;
	result_t Write(void* data, uint32_t size, uint32_t* bytesWritten) override;
	result_t Seek(int64_t offset, int32_t origin, uint64_t* newPosition) override;
	result_t GetLength(uint64_t* length) override;

private:
	fwRefContainer<vfs::Stream> m_stream;
};
}
