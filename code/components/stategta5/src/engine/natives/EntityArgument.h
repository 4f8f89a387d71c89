#pragma once

// An entity argument of a native: its script handle. A handle that names no
// live entity fails the call with the scripts' error text.

#include "stategta5/src/engine/core/ServerGameState.h"

#include "ScriptContext.h"

#include <fmt/printf.h>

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

inline sync::SyncEntityRef LiveEntityArgument(ServerGameState* engine, const ScriptContext& context, int index)
{
	int32_t handle = context.GetArgument<int32_t>(index);
	sync::SyncEntityRef entity = engine ? engine->GetEntityByHandle(handle) : sync::SyncEntityRef{};
	if (!entity || !entity->syncTree)
	{
		FailInvalidEntity(handle);
	}
	return entity;
}
}
