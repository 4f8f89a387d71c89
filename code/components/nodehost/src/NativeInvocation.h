#pragma once

// Natives by hash from JavaScript. Arguments take one 8-byte slot each:
// booleans 0 or 1, whole numbers (and BigInts) as 64-bit integers, other
// numbers as 32-bit floats in the low bytes, text as a pointer to its UTF-8
// bytes (kept for the call), Buffers and typed arrays as a pointer to their
// bytes, null and undefined as 0. The result is read as the kind the caller
// asks for; text and objects only from natives the catalogue says hand one
// out (anything else would let a script point the server at memory of its
// choosing), others as 32-bit integers.
//
// Threads: the script thread, inside an entry of the calling runtime.

#include "ArgumentKinds.h"
#include "ScriptInterfaces.h"

#include <v8.h>

#include <cstdint>
#include <string>

namespace ky
{
class NodeScriptRuntime;

// The kinds, as the boot script passes them.
enum class NativeResultKind : int32_t
{
	Default = 0,
	Integer = 1,
	Long = 2,
	Float = 3,
	String = 4,
	Object = 5,
};

// Ostra.invokeNative(hash, kind, ...arguments) of the host bindings.
void InvokeNativeBinding(const v8::FunctionCallbackInfo<v8::Value>& info);

// Runs one native for the runtime, whose slots hold what the record says;
// false, with a JavaScript error thrown that names the native and the
// host's reason, when the host failed it.
bool InvokeNativeOrThrow(NodeScriptRuntime* runtime, NativeCallContext& context, const ArgumentRecord& record);

// A text result in slot 0 (null when none; a Buffer for bytes that are not
// well-formed UTF-8 or that the native marked as binary).
v8::MaybeLocal<v8::Value> TextResult(v8::Isolate* isolate, const NativeCallContext& call);

// An object result: the value msgpack-packed at slot 0 with its length in
// slot 1, decoded (null when none).
v8::MaybeLocal<v8::Value> ObjectResult(NodeScriptRuntime* runtime, v8::Local<v8::Context> context,
                                       const NativeCallContext& call);
}
