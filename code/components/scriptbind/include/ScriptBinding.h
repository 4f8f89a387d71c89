#pragma once

// Binding helpers for natives implemented as methods over a context object.
// The pointer-safety pair keeps the shape of a registry of live pointers
// without keeping one: every pointer counts as safe.

#include "KyExport.h"
#include "ScriptEngine.h"

KY_EXPORT void scrBindAddSafePointer(void* pointer);
KY_EXPORT bool scrBindIsSafePointer(void* pointer);

// A native handler that calls function(context, userData). Both values are
// held inline in the handler, so making and copying it does not allocate.
KY_EXPORT ky::NativeHandler scrBindCreateNativeMethodStub(void (*function)(ky::ScriptContext&, void*),
                                                          void* userData);
