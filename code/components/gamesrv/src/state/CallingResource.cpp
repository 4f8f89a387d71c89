#include "CallingResource.h"

#include "Hashing.h"
#include "Resource.h"
#include "ScriptInterfaces.h"
#include "om/OMComponent.h"

namespace ky
{
uint32_t CallingResourceHash()
{
	static IScriptRuntimeHandler* handler = [] {
		OMPtr<IScriptRuntimeHandler> made;
		MakeInterface(&made, CLSID_ScriptRuntimeHandler);
		return made.Detach();
	}();
	OMPtr<IScriptRuntime> runtime;
	if (!handler || KY_FAILED(handler->GetCurrentRuntime(runtime.GetAddressOf())) || !runtime.GetRef())
	{
		return 0xFFFFFFFF;
	}
	auto* resource = static_cast<Resource*>(runtime->GetParentObject());
	return resource ? HashRageString(resource->GetName()) : 0xFFFFFFFF;
}
}
