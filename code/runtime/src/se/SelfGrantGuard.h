#pragma once

// Refuses table changes through which the caller would hand itself rights
// it does not hold. Whoever may run the access-control commands could
// otherwise put a group it belongs to (or `builtin.everyone`) into an
// allow, or itself into a powerful group, and so escalate.

#include "AccessTables.h"

#include "se/Security.h"

#include <functional>
#include <string>

namespace se::internal
{
// True when the change, which touches the entries or the parents of
// `changedPrincipal`, would let the calling thread's principals use an
// object they may not use now. The operator console (`system.console` on
// the thread's stack) owns the whole table and is never held back here.
bool GrantsCallerNewRights(Context* context, const std::string& changedPrincipal,
                           const std::function<void(AccessTables& tables)>& change);
}
