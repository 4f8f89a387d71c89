#pragma once

#include <cstdint>

namespace ky
{
class Resource;

// Bytes held by the resource's script runtimes, summed over those that
// report; 0 when none does. Each runtime measures itself, so this is slow.
int64_t QueryScriptMemory(Resource* resource);

// Replaceable so tests can stand in for the runtimes; nullptr restores them.
using ScriptMemoryQuery = int64_t (*)(Resource* resource);
void ReplaceScriptMemoryQuery(ScriptMemoryQuery query);
}
