#pragma once

// A player argument of a native: scripts name a player by its net id, as a
// number or as decimal text. A slot above 32 bits can only be a text
// pointer (net ids, a connecting player's temporary ones too, and script
// handles are below 2^31).

#include "KyExport.h"
#include "ScriptContext.h"
#include "core/ClientRef.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

namespace ky
{
inline std::optional<uint32_t> PlayerNetIdArgument(const ScriptContext& context, int index)
{
	uint64_t slot = context.GetArgument<uint64_t>(index);
	if (slot <= UINT32_MAX)
	{
		return uint32_t(slot);
	}
	const char* text = context.GetArgument<const char*>(index);
	const char* end = text + std::strlen(text);
	uint32_t netId = 0;
	if (std::from_chars(text, end, netId).ptr != end || text == end)
	{
		return std::nullopt;
	}
	return netId;
}

class ClientRegistry;

// The connected player the argument names in the registry (which may be
// null), or nothing.
KY_EXPORT ClientRef PlayerArgument(ClientRegistry* registry, const ScriptContext& context, int index);

// The same, or a connecting player named by its temporary net id.
KY_EXPORT ClientRef PlayerOrConnectingArgument(ClientRegistry* registry, const ScriptContext& context, int index);
}
