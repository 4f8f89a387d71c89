#pragma once

// Reading a host stream (a script file, a boot script, a natives stub) whole.
// Shared by the script runtimes.

#include "KyExport.h"
#include "ScriptInterfaces.h"

#include <vector>

namespace ky
{
// Short reads are retried until the length is met or the stream gives
// nothing more.
KY_EXPORT result_t ReadStream(kyIStream* stream, std::vector<char>* bytes);
}
