/*
 * Forwards a script runtime's reads, seeks and length queries to a virtual file system stream.
 * Writes are answered with KY_E_NOTIMPL, and callers may pass null for the read count and the new
 * position.
 */
#include "StreamWrapper.h"

namespace ky
{
result_t StreamWrapper::Read(void* data, uint32_t size, uint32_t* bytesRead)
{
	size_t read = m_stream->Read(data, size);
	if (bytesRead)
	{
		*bytesRead = static_cast<uint32_t>(read);
	}
	return KY_S_OK;
}

result_t StreamWrapper::Write(void*, uint32_t, uint32_t*)
{
	return KY_E_NOTIMPL;
}

result_t StreamWrapper::Seek(int64_t offset, int32_t origin, uint64_t* newPosition)
{
	size_t position = m_stream->Seek(offset, origin);
	if (newPosition)
	{
		*newPosition = position;
	}
	return KY_S_OK;
}

result_t StreamWrapper::GetLength(uint64_t* length)
{
	*length = m_stream->GetLength();
	return KY_S_OK;
}
}
