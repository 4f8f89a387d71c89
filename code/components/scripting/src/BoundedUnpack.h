#pragma once

// Unpacks msgpack from outside the server without trusting its headers. An
// array or map header claims its element count before the elements follow,
// and the unpacker reserves room for them at once; every element takes at
// least one byte, so a payload whose claims add up to more elements than it
// has bytes is malformed. A first pass over the payload checks that without
// allocating; only then is it unpacked. Nesting is bounded as well, so the
// code that walks the result cannot recurse without end.

#include <msgpack.hpp>

#include <cstddef>

namespace ky
{
constexpr size_t kMaxUnpackDepth = 256;

// The first complete object of the payload (trailing bytes are ignored), or
// a nil object when the payload does not hold one within the bounds.
msgpack::object_handle UnpackBounded(const char* data, size_t size);

// The nesting every script runtime decodes: the C unpacker behind the Lua
// runtimes keeps 32 levels.
constexpr size_t kMaxScriptPayloadDepth = 32;

// Why a player's event arguments cannot go to the runtimes. A player's bytes
// are checked once, before any runtime sees them, for what one of them
// would fail on (each failure prints a stack trace, once per event and
// resource) and for what no player can rightly send.
enum class PayloadFault
{
	None,
	// Not one complete object within the bounds, at most
	// kMaxScriptPayloadDepth levels deep, with nothing after it.
	Malformed,
	// Nothing, a map or a bare value: every sender packs an array of
	// arguments, and a handler would be called with none.
	NotAnArgumentArray,
	// A vector extension (20 to 23) whose length is not its type's: Lua and
	// .NET refuse it.
	VectorSize,
	// A map key that is NaN: no Lua table takes it.
	NaNKey,
	// A function reference (extensions 10 and 11) names a function of this
	// server's scripts, which no player is ever handed; calling it would run
	// whatever function the player named.
	FunctionReference,
};

PayloadFault FindPlayerPayloadFault(const char* data, size_t size);

// The end of "its arguments ..." in the warning for a dropped event.
const char* DescribePayloadFault(PayloadFault fault);
}
