#pragma once

#include "KyExport.h"
#include "ServerInstanceBase.h"

namespace ky
{
// Gives the instance's resource manager its event reassembly, hosted by the
// instance's game server; needs the manager, the client registry and the
// game server in the instance. Runs at the instance's creation.
KY_EXPORT bool AttachEventReassembly(ServerInstanceBase* instance);
}
