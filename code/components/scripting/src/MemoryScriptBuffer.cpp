// Script buffers over the shared pool, with the heap as overflow.

#include "MemoryScriptBuffer.h"

#include "ScriptBufferPool.h"

#include <cstdlib>
#include <cstring>

namespace ky
{
namespace
{
constexpr size_t kPoolSize = 0x2000000;

// Made on first use and never freed: buffers released at process exit
// still find it.
ScriptBufferPool& Pool()
{
	static auto* pool = new ScriptBufferPool(kPoolSize);
	return *pool;
}

class MemoryScriptBuffer : public OMClass<MemoryScriptBuffer, IScriptBuffer>
{
public:
	// Takes ownership of the bytes. The length must be the one they were allocated with, as the
	// pool gets it back in Free.
	MemoryScriptBuffer(char* bytes, uint32_t length, bool fromPool)
		: m_bytes(bytes), m_length(length), m_fromPool(fromPool)
	{
	}

	~MemoryScriptBuffer() override
	{
		if (m_fromPool)
		{
			Pool().Free(m_bytes, m_length);
		}
		else
		{
			std::free(m_bytes);
		}
	}

	char* GetBytes() override { return m_bytes; }
	uint32_t GetLength() override { return m_length; }

private:
	char* m_bytes;
	uint32_t m_length;
	bool m_fromPool;
};
}

OMPtr<IScriptBuffer> MakeMemoryScriptBuffer(const void* bytes, uint32_t length)
{
	// Zero bytes give an empty pointer rather than an empty buffer, the same answer as when both
	// pool and heap fail.
	if (length == 0)
	{
		return {};
	}
	bool fromPool = true;
	char* storage = Pool().Allocate(length);
	if (!storage)
	{
		fromPool = false;
		storage = static_cast<char*>(std::malloc(length));
		if (!storage)
		{
			return {};
		}
	}
	// The buffer holds its own copy, so the caller's bytes may go once this returns.
	std::memcpy(storage, bytes, length);
	return MakeNew<MemoryScriptBuffer, IScriptBuffer>(storage, length, fromPool);
}

OMPtr<IScriptBuffer> GetEmptyResultBuffer()
{
	// 0x90 is msgpack's empty array. Detach keeps the temporary pointer from releasing the buffer,
	// so it stays alive for later calls. Callers share it and must not write to its bytes.
	static IScriptBuffer* empty = [] {
		const char emptyArray = static_cast<char>(0x90);
		return MakeMemoryScriptBuffer(&emptyArray, 1).Detach();
	}();
	return OMPtr<IScriptBuffer>(empty);
}
}
