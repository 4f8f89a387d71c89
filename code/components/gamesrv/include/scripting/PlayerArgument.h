#pragma once

// A player argument of a native: scripts name a player by its net id, as a
// number or as decimal text. What the slot holds is what the runtime said
// (ArgumentKinds.h): a whole number, a whole float or a text of digits
// names that id; anything else, and a number outside the ids' range, names
// nobody.

#include "KyExport.h"
#include "ScriptContext.h"
#include "core/ClientRef.h"

#include <cstdint>
#include <optional>

namespace ky
{
KY_EXPORT std::optional<uint32_t> PlayerNetIdArgument(const ScriptContext& context, int index);

class ClientRegistry;

// The connected player the argument names in the registry (which may be
// null), or nothing.
KY_EXPORT ClientRef PlayerArgument(ClientRegistry* registry, const ScriptContext& context, int index);

// The same, or a connecting player named by its temporary net id.
KY_EXPORT ClientRef PlayerOrConnectingArgument(ClientRegistry* registry, const ScriptContext& context, int index);
}
