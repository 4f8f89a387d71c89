#pragma once

// The class id under which the object factory creates Lua 5.3 runtimes.

#include "om/OMComponent.h"

constexpr guid_t CLSID_LuaScriptRuntime = om::GuidLiteral("a7242855-0350-4cb5-a0fe-61021e7eafaa");
