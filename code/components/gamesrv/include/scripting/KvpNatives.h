#pragma once

// The resource key-value natives' store for one server instance (KvpNatives.cpp).

#include "KyExport.h"

#include <functional>
#include <string>

namespace ky
{
class ServerInstanceBase;

// Gives the instance the resources' stored values: the store in the folder
// that sv_kvpDatabasePath names (defaultFolder unless set), below the
// instance's root. It opens when the configuration is done or at the first
// call, and closes at the quit. Gives the end of a frame: the flush of the
// values waiting to be written (the NoSync forms) and, once a second, the
// watch of the store's folder and health; the game server runs it at the end
// of every frame, and an instance without one at the end of each of its own
// ticks. The store and the frame end live until the process ends.
KY_EXPORT std::function<void()> AttachResourceKvp(ServerInstanceBase* instance, const std::string& defaultFolder);
}
