#pragma once

// The object through which the boot script reaches the runtime. It is put on
// the global object under kHostGlobal before the boot script runs; the boot
// script takes it away again, so resource scripts never see it.
//
//   print(text)                       text on the resource's channel
//   invokeNative(hash, kind, ...args) a native by hash (NativeInvocation.h)
//   triggerEvent(name, args)          packs the arguments, raises the event
//   registerEvent(name)               lets the resource receive the event
//   triggerClientEvent(name, target, args)  packs the arguments, sends the
//                                     event to a player (target "-1": every one)
//   registerNetEvent(name)            lets players' events of the name in
//                                     (RegisterNetEvent)
//   invokeReference(reference, args)  calls a canonical function reference
//   duplicateReference(reference)     a reference of our own to it, or undefined
//   deleteReference(reference)        lets go of one
//   setRoutines(load, event, tick, makeReference)
//   now()                             milliseconds of a steady clock
//   resourceName, resourcePath
//
// Threads: the script thread, inside an entry of the runtime.

#include <v8.h>

namespace ky
{
class NodeScriptRuntime;

constexpr const char* kHostGlobal = "__ostraHost";

v8::MaybeLocal<v8::Object> MakeHostObject(NodeScriptRuntime* runtime, v8::Local<v8::Context> context);
}
