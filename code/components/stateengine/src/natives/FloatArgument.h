#pragma once

// A float argument of a forwarded native, as the 32 bits msgRpcNative
// carries: a whole number a script gives for it (an untyped Lua integer, a
// JavaScript number without a fraction) is that number as a float, never
// the bits of the integer, which would read as a number next to 0.

#include "ScriptContext.h"

#include <bit>
#include <cstdint>

namespace ky
{
inline uint32_t FloatArgumentBits(const ScriptContext& context, int index)
{
	if (context.GetArgumentKind(index) == ArgumentKind::Integer)
	{
		return std::bit_cast<uint32_t>(float(context.GetArgument<int64_t>(index)));
	}
	return std::bit_cast<uint32_t>(context.GetArgument<float>(index));
}
}
