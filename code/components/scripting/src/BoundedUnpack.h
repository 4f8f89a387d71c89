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

// Whether an event's arguments from outside are one complete object within
// the bounds, at most kMaxScriptPayloadDepth levels deep, with nothing after
// it; or nothing at all (no arguments).
bool IsWellFormedPayload(const char* data, size_t size);
}
