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
