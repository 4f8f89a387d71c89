/*
 * Turns a native's argument into a net id according to the kind the runtime gave it, then into a
 * client in two nested steps: PlayerOrConnectingArgument looks the id up in the registry, and
 * PlayerArgument narrows the result to a client that has connected. A missing registry or an id
 * nobody holds ends as an empty reference, without a warning.
 */
#include "scripting/PlayerArgument.h"

#include "clients/ClientRegistry.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace ky
{
namespace
{
std::optional<uint32_t> NetIdOfDigits(const char* text)
{
	const char* end = text + std::strlen(text);
	uint32_t netId = 0;
	// The parse must consume the whole text: "12" gives 12, while "12a" stops at the letter and
	// gives nothing.
	if (text == end || std::from_chars(text, end, netId).ptr != end)
	{
		return std::nullopt;
	}
	return netId;
}

std::optional<uint32_t> NetIdOfNumber(int64_t number)
{
	// The range is tested before narrowing, since the cast alone would turn -1 into 4294967295.
	return number >= 0 && number <= int64_t(UINT32_MAX) ? std::optional<uint32_t>(uint32_t(number)) : std::nullopt;
}
}

std::optional<uint32_t> PlayerNetIdArgument(const ScriptContext& context, int index)
{
	switch (context.GetArgumentKind(index))
	{
		case ArgumentKind::Text:
			return NetIdOfDigits(context.GetArgument<const char*>(index));
		case ArgumentKind::Integer:
		// A slot no runtime described is read as a number, never as an
		// address.
		case ArgumentKind::Unknown:
			return NetIdOfNumber(context.GetArgument<int64_t>(index));
		case ArgumentKind::Float:
		{
			// A float holds every id up to 2^24 exactly; NaN fails both tests.
			float number = LowFloat(context.GetArgument<uint64_t>(index));
			bool whole = number >= 0.0f && number <= 16777216.0f && std::trunc(number) == number;
			return whole ? std::optional<uint32_t>(uint32_t(number)) : std::nullopt;
		}
		default:
			return std::nullopt;
	}
}

ClientRef PlayerOrConnectingArgument(ClientRegistry* registry, const ScriptContext& context, int index)
{
	std::optional<uint32_t> netId = PlayerNetIdArgument(context, index);
	ClientRef client = registry && netId ? registry->GetClientByNetId(*netId) : ClientRef();
	return client && client->HasNetId() ? client : ClientRef();
}

ClientRef PlayerArgument(ClientRegistry* registry, const ScriptContext& context, int index)
{
	ClientRef client = PlayerOrConnectingArgument(registry, context, index);
	return client && client->HasConnected() ? client : ClientRef();
}
}
