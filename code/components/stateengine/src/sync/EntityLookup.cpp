#include "stateengine/src/sync/SyncTreeBase.h"

namespace ky::sync
{
namespace
{
// Installed once by the entity-state engine before any tree is parsed.
EntityLookup g_entityLookup = nullptr;
}

void SetEntityLookup(EntityLookup lookup)
{
	g_entityLookup = lookup;
}

EntityLookup GetEntityLookup()
{
	return g_entityLookup;
}
}
