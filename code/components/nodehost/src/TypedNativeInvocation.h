#pragma once

// The typed natives by name. The build writes ostra:/scripting/node/
// natives_typed.js from the natives catalogue (code/natives) that Lua's
// typed wrappers come from too: one global function per name, each calling
// invokeTyped(identifier, result kind, argument kinds, ...arguments). The
// runtime runs that file once the environment has loaded, handing it the
// invoker, so the file needs nothing else of the environment.
//
// Kind letters: arguments i integer, n number, b boolean, h hash, s string,
// I integer-out, B boolean-out; results 0 nothing, i integer, l integer64,
// n number, b boolean, s string, v vector3, o object. Each JavaScript value
// converts to every argument kind (the rules are in TypedNativeInvocation.cpp),
// so a wrong kind gives that kind's zero or one rather than an error, but
// for text given for an integer: it reaches the native as text, which takes
// an entity's or a player's id in decimal and refuses any other. A call
// gives the native's result followed by its out cells: nothing, the one
// value, or an array when there are several. A native the server does not
// have gives its result kind's zero.
//
// Threads: the script thread, inside an entry of the calling runtime.

#include <v8.h>

namespace ky
{
class NodeScriptRuntime;

// Runs the natives file in the runtime's context; false, with the error
// printed on the resource's channel, when it could not be read or run.
bool InstallTypedNatives(NodeScriptRuntime* runtime);
}
