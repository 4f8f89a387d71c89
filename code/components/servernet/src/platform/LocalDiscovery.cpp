// Linux has no DNS service-discovery registration in the system itself (it
// belongs to a separate daemon), so the announcement is not made here: the
// server is found on the local network by its address only.

#include "platform/LocalDiscovery.h"

namespace ky::platform
{
void RegisterLocalDiscovery(uint16_t)
{
}
}
