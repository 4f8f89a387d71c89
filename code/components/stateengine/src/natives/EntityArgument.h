#pragma once

// An entity argument of a native: its script handle, given as a number or
// (as a player's id may be) as decimal text. A handle that names no live
// entity fails the call with the scripts' error text.

#include "stateengine/src/core/ServerGameState.h"

#include "ScriptContext.h"

#include <fmt/printf.h>

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace ky
{
// Fails the call on a handle that names no entity.
[[noreturn]] inline void FailInvalidEntity(int32_t handle)
{
	throw std::runtime_error(fmt::sprintf("Tried to access invalid entity: %d", handle));
}

// Fails the call on a handle that names no live blip (or other object made
// on every client).
[[noreturn]] inline void FailInvalidObject(int32_t handle)
{
	throw std::runtime_error(fmt::sprintf("Tried to access invalid blip: %d", handle));
}

// The handle the argument gives. Text must be a handle in decimal: any
// other fails the call naming the native and the argument, rather than
// name some entity the script never meant.
inline int32_t EntityHandleArgument(const ScriptContext& context, int index)
{
	if (context.GetArgumentKind(index) != ArgumentKind::Text)
	{
		return context.GetArgument<int32_t>(index);
	}
	const char* text = context.GetArgument<const char*>(index);
	const char* end = text + std::strlen(text);
	int32_t handle = 0;
	if (text == end || std::from_chars(text, end, handle).ptr != end || context.IsCutText(index))
	{
		FailArgument(context.GetSlots(), index, "an entity's handle, as a number or in decimal text");
	}
	return handle;
}

inline sync::SyncEntityRef LiveEntityArgument(ServerGameState* engine, const ScriptContext& context, int index)
{
	int32_t handle = EntityHandleArgument(context, index);
	sync::SyncEntityRef entity = engine ? engine->GetEntityByHandle(handle) : sync::SyncEntityRef{};
	if (!entity || !entity->syncTree)
	{
		FailInvalidEntity(handle);
	}
	return entity;
}
}
