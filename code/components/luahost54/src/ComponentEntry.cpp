// The runtime's class as the object factory finds it: the script host asks
// for every class implementing IScriptFileHandlingRuntime and creates one
// per started resource.

#include "LuaScriptRuntime.h"

#include "LuaRuntimeClass.h"

KY_REGISTER_CLASS(ky::LuaScriptRuntime, CLSID_LuaScriptRuntime);
KY_REGISTER_IMPLEMENTS(IScriptRuntime, CLSID_LuaScriptRuntime);
KY_REGISTER_IMPLEMENTS(IScriptFileHandlingRuntime, CLSID_LuaScriptRuntime);
