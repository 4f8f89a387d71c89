/*
 * Finds the resource whose script runtime is current, through one runtime handler made on first
 * use and kept, and hashes its name on request.
 */
#include "CallingResource.h"

#include "Hashing.h"
#include "Resource.h"
#include "ScriptInterfaces.h"
#include "om/OMComponent.h"

namespace ky
{
Resource* CallingResource()
{
	static IScriptRuntimeHandler* handler = [] {
		OMPtr<IScriptRuntimeHandler> made;
		MakeInterface(&made, CLSID_ScriptRuntimeHandler);
		return made.Detach();
	}();
	OMPtr<IScriptRuntime> runtime;
	if (!handler || KY_FAILED(handler->GetCurrentRuntime(runtime.GetAddressOf())) || !runtime.GetRef())
	{
		return nullptr;
	}
	return static_cast<Resource*>(runtime->GetParentObject());
}

uint32_t CallingResourceHash()
{
	Resource* resource = CallingResource();
	// No calling resource gives 0xFFFFFFFF rather than zero.
	return resource ? HashRageString(resource->GetName()) : 0xFFFFFFFF;
}
}
