#pragma once

// The state bag natives: read, set, test and list the keys of a bag, and
// watch changes. Registered in ResourceNatives.cpp's table.

#include "ScriptContext.h"

namespace ky::scripting
{
void GetStateBagValue(ScriptContext& context);
void SetStateBagValue(ScriptContext& context);
void AddStateBagChangeHandler(ScriptContext& context);
void RemoveStateBagChangeHandler(ScriptContext& context);
void StateBagHasKey(ScriptContext& context);
void GetStateBagKeys(ScriptContext& context);
}
