#pragma once

// What a player sent reaches scripts only while the player is there: its
// events wait in the resource event queue for the next resource tick, and a
// drop that comes first (a quit behind a flood of events, a kick, a time-out)
// raises playerDropped before that tick. The queue's delivery asks whether
// the sender ("net:<id>") is still a joined player that is not dropping;
// from the moment its drop is asked for, its events go nowhere, so none
// reaches a handler after its playerDropped.

#include "clients/ClientRegistry.h"
#include "KyExport.h"

#include <string_view>

namespace ky
{
// True for a source that names a player ("net:<id>") that has left or is
// leaving; false for every other source.
KY_EXPORT bool IsFromLeftPlayer(ClientRegistry& registry, std::string_view source);
}
