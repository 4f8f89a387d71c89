// The runtime's class as the object factory finds it: the script host asks
// for every class implementing IScriptFileHandlingRuntime and creates one
// per started resource.

#include "NodeScriptRuntime.h"

namespace ky
{
// {b6c5a2e1-3d4f-4c8a-9e71-5a0c2f6d8e14}
constexpr guid_t CLSID_NodeScriptRuntime = om::GuidLiteral("b6c5a2e1-3d4f-4c8a-9e71-5a0c2f6d8e14");
}

KY_REGISTER_CLASS(ky::NodeScriptRuntime, ky::CLSID_NodeScriptRuntime);
KY_REGISTER_IMPLEMENTS(IScriptRuntime, ky::CLSID_NodeScriptRuntime);
KY_REGISTER_IMPLEMENTS(IScriptFileHandlingRuntime, ky::CLSID_NodeScriptRuntime);
