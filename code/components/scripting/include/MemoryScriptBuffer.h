#pragma once

// The IScriptBuffer that carries msgpack results out of CallRef. Its bytes
// come from one process-wide pool, so results stay out of the general heap;
// when the pool is exhausted a buffer takes its bytes from the heap instead.
// Buffers may be made and released on any thread.

#include "KyExport.h"
#include "ScriptInterfaces.h"

#include <cstdint>

namespace ky
{
// A copy of the bytes with one reference for the caller; null for length 0.
KY_EXPORT OMPtr<IScriptBuffer> MakeMemoryScriptBuffer(const void* bytes, uint32_t length);

// The one-byte empty msgpack array (0x90), made once and kept.
KY_EXPORT OMPtr<IScriptBuffer> GetEmptyResultBuffer();
}
