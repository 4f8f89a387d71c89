#pragma once

// What a script debugger attaches with IScriptDebugRuntime::
// SetDebugEventListener: slot 3 of the object's interface receives, for each
// script the debugger named with SetScriptIdentifier, the script's id and a
// compact JSON array of its zero-based active lines, when the script loads.

#include "ScriptInterfaces.h"

#include <cstdint>

class IScriptDebugEventListener : public kyIBase
{
public:
	virtual void OnScriptLoaded(int32_t scriptId, const char* activeLinesJson) = 0;
};

KY_INTERFACE_ID(IScriptDebugEventListener, "50bd9b09-c4e0-4344-9b2a-333f2a1068e2")
