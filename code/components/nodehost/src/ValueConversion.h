#pragma once

// JavaScript values to and from the msgpack the runtimes exchange. The types
// follow the Lua runtime's: nil is null, integers and floats are numbers
// (a whole number within 64 bits packs as an integer, BigInts as 64-bit
// integers), binaries are Buffers, and so is text that is no well-formed
// UTF-8 (a Lua string holding bytes, which a JavaScript string would alter),
// arrays and maps are arrays and plain objects (map keys become text), a
// function travels as a canonical function reference (extension 10; the
// server's own callbacks come as 11) and the vectors of the Lua dialect
// (extensions 20 to 23, little-endian 32-bit floats, a quaternion as x, y,
// z, w) arrive as arrays of their components.
// Values nested deeper than 64 levels, cycles among them, are refused.
//
// Threads: the script thread, with the isolate and a context entered.

#include <msgpack.hpp>
#include <v8.h>

#include <functional>
#include <string>

namespace ky
{
struct ConversionHooks
{
	// The canonical reference that stands for a function being packed; empty
	// (with a JavaScript exception pending) when there is none.
	std::function<std::string(v8::Local<v8::Function>)> referenceFor;
	// The JavaScript value standing for a received reference.
	std::function<v8::MaybeLocal<v8::Value>(const std::string&)> valueForReference;
};

// The property by which a function made for a received reference names it,
// so it packs as that same reference.
constexpr const char* kReferenceProperty = "__kez_functionReference";

// False with a JavaScript exception pending.
bool PackValue(v8::Local<v8::Context> context, v8::Local<v8::Value> value, const ConversionHooks& hooks,
               msgpack::packer<msgpack::sbuffer>& packer);
bool PackArguments(v8::Local<v8::Context> context, const v8::Local<v8::Value>* values, int count,
                   const ConversionHooks& hooks, msgpack::sbuffer* out);

v8::MaybeLocal<v8::Value> UnpackValue(v8::Local<v8::Context> context, const msgpack::object& object,
                                      const ConversionHooks& hooks);
// Bytes as a script receives text: a string when they are well-formed
// UTF-8, else a Buffer of the same bytes, so nothing changes on the way
// back. Empty with a JavaScript exception pending when no Buffer could be
// made.
v8::MaybeLocal<v8::Value> TextOrBuffer(v8::Isolate* isolate, const char* bytes, size_t length);

// The elements of a packed array; no elements for bytes that hold no
// complete msgpack array.
v8::MaybeLocal<v8::Array> UnpackArguments(v8::Local<v8::Context> context, const char* bytes, size_t length,
                                          const ConversionHooks& hooks);
}
