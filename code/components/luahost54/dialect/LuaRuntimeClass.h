#pragma once

// The class id under which the object factory creates Lua 5.4 runtimes.

#include "om/OMComponent.h"

constexpr guid_t CLSID_LuaScriptRuntime = om::GuidLiteral("91a81564-e5f1-4fd6-bc6a-9865a081011d");
