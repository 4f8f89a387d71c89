#pragma once

#include <cstdint>

namespace ky
{
class Resource;

// Bytes held by the resource's script runtimes, summed over those that
// report; 0 when none does. Each runtime measures itself, so this is slow.
int64_t QueryScriptMemory(Resource* resource);
}
